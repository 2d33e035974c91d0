#pragma once

#include <QtGlobal>

// The order of one kind of query. Each request takes the next number; an answer is applied only
// when no later request's answer has been applied already, so a slow older answer never
// overwrites a newer one.
class QueryOrder {
public:
    quint64 next() { return ++m_issued; }
    // Whether the answer to request `number` may be applied; if so it becomes the latest applied.
    bool admit(quint64 number) {
        if (number < m_applied)
            return false;
        m_applied = number;
        return true;
    }

private:
    quint64 m_issued = 0;
    quint64 m_applied = 0;
};
