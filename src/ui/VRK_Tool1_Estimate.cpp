// Handlers of the Elo estimation.
#include "VRK_Tool1.h"

void TForm1::Button5Click() {}
