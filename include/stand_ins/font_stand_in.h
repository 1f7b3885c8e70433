// Stand-in for the font, until the text engine exists.
#pragma once

void standInFontLoad();
