// The record highlight's dialog (Ctrl-R).
#pragma once

// Turns the highlight off, or asks for a record length and turns it on.
void highlightRecords();
