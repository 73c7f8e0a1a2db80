#pragma once

// Makes Qt's connection warnings (a mistyped SIGNAL or SLOT string) fail the running test function.
// Call it from init().
void failOnConnectWarnings();
