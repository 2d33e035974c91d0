#include "theme.h"

Theme::Theme(QObject* parent) : QObject(parent) {}
