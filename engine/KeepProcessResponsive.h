#pragma once

// Keeps the system from delaying the engine's short waits, for the life of the
// process. The first call does the work; later calls do nothing.
void keepProcessResponsive();
