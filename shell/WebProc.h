// The body of the web process: start-up in its fixed order, then the work,
// then shutdown in its fixed order. Returns the process exit code (-1 when
// the command line does not name the main client's process and thread).
#pragma once

int WebProcMain(int argc, char** argv);

// Points "ComSpec" at cmd.exe in the program's folder and leaves an empty
// "cmd.exe" in the current folder.
void SetComSpec();

// Start-up steps: logs the program's file version ("filever="); creates the
// main queue and opens the channel to the main client.
void LogFileVersion();
void ConnectMainClient();
// Releases the channel, the main queue and all browser windows; runs once.
void UnInitData();
