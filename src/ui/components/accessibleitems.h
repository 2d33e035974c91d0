#pragma once

// What screen readers are told about the screens' items, beyond what Qt Quick 6.4 tells them:
// a disabled control is reported as not enabled; only the item that takes the keys is focused;
// a password field keeps its name and hands out nothing but its mask; a placeholder is no
// description; a tab bar's current tab is selected; a popup is a dialog named by its heading;
// an item that is not visible (or a scroll indicator) is not on the accessibility tree; and a
// change of name or description reaches the bus with the new text, as AT-SPI expects.
// Installed once per process, before the first window shows (prepareOrvaneStyle() does it).
void installAccessibleItems();
