#pragma once
// quarn's top: the INI file's [Quarn] section names the inputs, each
// translation source compiled against its index file into the translation
// table, which is then written as the language file; a second INI file
// runs the cross-check of "translate" strings after that.

// The run as the program makes it, the arguments as main received them: 0
// when it succeeded, -1 when it failed (said).
int QuarnMain(int argc, char** argv);
