// The 2D console as the drawing tests and the drawing benchmark lay it out:
// the default panel's console picture with every gauge at its place on it,
// and a way to give every moving element a new value for each frame.
#pragma once

#include <cmath>

#include "host/core/panel_host.h"
#include "host/panel_files/default_panel.h"
#include "panel/tokens.h"
#include "state/module_state.h"

namespace drennomar::testing {

/// Places the 2D console on `panel`, whose module must be Drennomar: the
/// default panel's main window, gauge for gauge at its place (the console
/// first, Control last).
inline void PlaceConsole2D(host::PanelHost& panel) {
    const host::PanelConfig config = host::DefaultPanelConfig();
    for (const host::ConfigGauge& g : config.windows.front().gauges) {
        panel.Place(*panel.FindGauge(g.name), {g.x, g.y});
    }
}

/// Sets the simulation, the switches and the model's temperatures so that
/// at `frame` every moving element of the console shows something new: the
/// card turns, each read-out shows other digits, the speed needle, the roll
/// and pitch pointers and all eight monitor pointers move, the switches and
/// the flag flip. `odd` swings each value to and fro by a few pixels on top
/// of its slow drift, so that no pointer stands still from one frame to the
/// next.
inline void SetConsoleFrame(host::PanelHost& panel, int frame) {
    double t   = frame;
    double odd = frame % 2;
    panel.SetToken(kTokenHeadingDeg, std::fmod(t * 2.5, 360.0));
    // 150 m north a frame: the range grows by more than its last digit
    // (straight north, so nothing else adds to it).
    panel.SetToken(kTokenLatitude, 1000.0 + 150.0 * (frame % 500));
    panel.SetToken(kTokenLongitude, 2.0e9);
    panel.SetToken(kTokenGroundSpeedFps, 5.0 + 10.0 * std::fabs(std::sin(t * 0.05)));
    panel.SetToken(kTokenBattery1Charge, 0.5 + 0.3 * std::sin(t * 0.05) + 0.08 * odd);
    panel.SetToken(kTokenBattery2Charge, 0.5 + 0.3 * std::cos(t * 0.04) - 0.08 * odd);
    // Volts (30 or so) and amps (10 or so) take turns on the power meters.
    panel.SetToken(kTokenBatteryVoltage, 30.0 + 3.0 * std::sin(t * 0.11) + 2.0 * odd);
    panel.SetToken(kTokenBatteryCurrent, 10.0 + 5.0 * std::sin(t * 0.05) - 2.0 * odd);
    panel.SetToken(kTokenDriveEnable, 1.0);
    panel.SetToken(kTokenDriveLoad, 0.5 + 0.5 * std::sin(t * 0.03));
    panel.SetToken(kTokenBankDeg, std::fmod(360.0 + 15.0 * std::sin(t * 0.09), 360.0));
    panel.SetToken(kTokenPitchDeg, 10.0 * std::sin(t * 0.08) + 4.0 * (odd - 0.5));
    panel.SetNamed(kNamedBattSw, frame % 2);
    panel.SetNamed(kNamedMotorTempSw, (frame + 1) % 2);
    panel.SetNamed(kNamedWarningFlag, frame % 2);
    // The reset switch's picture follows the module's copy; no reset is
    // asked of the navigation (ResetSw stays 0).
    panel.SetNamed(kNamedResetSw, 0.0);
    gModuleState.ResetSwState = frame % 2;
    // The odometer by 150 m a frame, and temperatures swinging by several
    // degrees: the model's own change in one frame is too small to show.
    gModuleState.DistanceKm = 0.15 * (frame % 500);
    double batt             = 80.0 + 30.0 * std::sin(t * 0.04) + 8.0 * odd;
    double motor            = 260.0 + 40.0 * std::sin(t * 0.03) + 12.0 * odd;
    gModuleState.BattTemp1  = batt;
    gModuleState.BattTemp2  = batt + 10.0;
    for (double* m : {&gModuleState.MotorTempLeftFwd, &gModuleState.MotorTempLeftRear,
                      &gModuleState.MotorTempRightFwd, &gModuleState.MotorTempRightRear}) {
        *m = motor;
    }
    gModuleState.MotorTempDisplayL = motor;
    gModuleState.MotorTempDisplayR = motor + 15.0;
}

}  // namespace drennomar::testing
