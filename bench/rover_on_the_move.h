// The state the benchmarks measure the panel in: a rover on the move, drive
// on under load, temperatures moving, volts shown.
#pragma once

#include "panel/tokens.h"

namespace drennomar::bench {

/// Sets the tokens and the named variable of a rover on the move on any
/// panel that has SetToken and SetNamed.
template <typename Panel>
void SetUpDrive(Panel& panel) {
    panel.SetToken(kTokenBatteryVoltage, 24.0);
    panel.SetToken(kTokenBatteryCurrent, 10.0);
    panel.SetToken(kTokenRateMultiplier, 1.0);
    panel.SetToken(kTokenDriveEnable, 1.0);
    panel.SetToken(kTokenDriveLoad, 0.5);
    panel.SetToken(kTokenGroundSpeedFps, 10.0);
    panel.SetNamed(kNamedBattSw, 1.0);
}

}  // namespace drennomar::bench
