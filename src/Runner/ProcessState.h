// One reset of everything the runner keeps for the whole process: every global
// table freed and every module back to the state it has when the process
// starts, with nothing installed. Tests and fuzz targets run it before each case
// so that no case sees what an earlier one left; the runner itself never needs it.
#pragma once

void Runner_ResetProcessState();
