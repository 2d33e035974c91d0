/*
 * Builds the name from the effective user id, or from its number when no entry exists.
 */
#include "actor.h"

#include <pwd.h>
#include <unistd.h>

Actor Actor::operatingSystemUser() {
    const uid_t uid = ::geteuid();
    if (const passwd* entry = ::getpwuid(uid); entry && entry->pw_name)
        return {QStringLiteral("os:") + QString::fromLocal8Bit(entry->pw_name)};
    return {QStringLiteral("os:uid-%1").arg(uid)};
}
