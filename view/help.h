// The Read-mode help window (F10).
#pragma once

void showReadHelp();
