#pragma once

// Makes Qt's connection warnings (a mistyped SIGNAL or SLOT string, a slot named like on_<object>_<signal>
// that matches nothing) fail the running test function.
// Call it from init().
void failOnConnectWarnings();
