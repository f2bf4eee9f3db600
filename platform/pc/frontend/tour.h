// tour.h: the headless tour, for machines without a display.
#pragma once
#include "platform/pc/frontend/session.h"

int run_tour(SessionConfig config, int (*program_main)());
