// Choosing and opening the source: the title box and the source prompt.
#pragma once

void chooseSource();
void drawTitleBox(int waitSeconds);
