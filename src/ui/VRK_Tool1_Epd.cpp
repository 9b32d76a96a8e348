// Handlers of the EPD classification.
#include "VRK_Tool1.h"

void TForm1::Button6Click() {}

void TForm1::Button7Click() {}

void TForm1::Button8Click() {}
