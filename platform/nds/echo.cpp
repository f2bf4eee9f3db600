// echo.cpp: the handheld has no host to echo the console to.
#include "platform/console.h"

void console_host_echo(const char*, int) {}
