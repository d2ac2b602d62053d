#pragma once

// Starts the application: Qt, the cloud sign-in client, SQLite, then the root component.
// Returns the process exit code. Tests can call it without the launcher.
int runTaveloApplication();
