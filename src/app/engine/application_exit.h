#pragma once

// Ends the application with an exit code. On Linux Qt's loop ends and the launcher returns the code;
// inside the Windows host, whose message loop drives Qt, the host's loop ends with it.
void exitApplication(int code);
