#include "shell/CoreState.h"

#include "decode/Dat_unit.h"
#include "decode/Rxfunc_unit.h"
#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "link/Com_lvl2.h"
#include "link/FrameTap.h"
#include "shell/MainForm.h"
#include "trunk/Txfunc_unit.h"

void ResetCoreState()
{
    MainForm_ResetState();
    COM_LVL00_ResetState();
    Com_lvl1_ResetState();
    Com_lvl2_ResetState();
    FrameTap_ResetState();
    Dat_unit_ResetState();
    Rxfunc_unit_ResetState();
    Txfunc_unit_ResetState();
}
