#pragma once

class QCommandLineParser;

// Adds the "ignore-dark" option to the parser.
bool addThemeOption(QCommandLineParser &parser);
// The theme decision; probes the desktop on the first call of a run.
bool isDarkTheme();
// Decides the theme for this run and applies it; always true.
bool applyTheme(const QCommandLineParser &parser);
// Fusion style, dark palette and tool-tip style sheet.
void applyDarkPalette();
