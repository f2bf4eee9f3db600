// card.h: the memory card on the handheld, for the C library's file hooks.
#pragma once

// Whether fatInitDefault has mounted the card's FAT volume.
bool card_mounted();
