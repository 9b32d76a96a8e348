// Handlers of the HTML reports.
#include "VRK_Tool1.h"

void TForm1::Button4Click() {}

void TForm1::Button10Click() {}
