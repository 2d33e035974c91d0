#pragma once

// What screen readers are told about the screens' items, beyond what Qt Quick 6.4 tells them:
// a disabled control is reported as not enabled, a password field keeps its name, and an item
// that is not visible is not on the accessibility tree at all. Installed once per process,
// before the first window shows (prepareOrvaneStyle() does it).
void installAccessibleItems();
