#pragma once

#include <QString>
#include <QStringList>

// The device facts sent to the server. Each is read anew at every call; nothing is cached.

// A stable identifier of this installation in upper-case 36-character UUID text, or
// "ios-unknown" when the machine has no usable id.
QString currentDeviceId();
// The same, read from the given machine-id files in order (the first usable one wins).
QString deviceIdFromMachineIdFiles(const QStringList& paths);

// The kind of device, as the platform names it.
QString currentDeviceModel();
// "iOS " followed by the operating-system version: the server expects that form.
QString currentSystemVersion();
