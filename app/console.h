// The console run: started by main() when the tool gets any argument. The window is
// built but never shown; the run drives its slots and returns the exit code.
#pragma once

class QApplication;
class Velmora;

int RunConsole(QApplication &app, Velmora &window);
