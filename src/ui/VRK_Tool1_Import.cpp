// Handlers of the result-file import and the extra-store merge.
#include "VRK_Tool1.h"

void TForm1::Button2Click() {}

void TForm1::Button3Click() {}
