.pragma library

// Answers as the server words them.
const office = { name: "Head Office", checkInTime: "09:00:00", checkOutTime: "18:00:00", radiusMeters: 150 }

function today(canCheckIn, canCheckOut, record) {
    const t = { workDate: "2025-03-07", open: true, office: office, canCheckIn: canCheckIn, canCheckOut: canCheckOut }
    if (record)
        t.record = record
    return JSON.stringify(t)
}

function record(id, workDate, status, extra) {
    const r = { id: id, workDate: workDate, status: status }
    for (const k in extra)
        r[k] = extra[k]
    return r
}

function error(status, message, code) {
    const e = { statusCode: status, message: message }
    if (code)
        e.error = code
    return JSON.stringify(e)
}

const inside = JSON.stringify({ inside: true, distanceMeters: 37.9, radiusMeters: 150, office: "Head Office" })
const outside = JSON.stringify({ inside: false, distanceMeters: 412.5, radiusMeters: 150 })
const punchLate = JSON.stringify({ type: "IN", inside: true, status: "LATE", lateMinutes: 12, office: "Head Office" })

const summary = JSON.stringify({ month: "2025-03", presentDays: 10, lateDays: 2, totalLateMinutes: 30, absentDays: 1,
                                 leaveDays: 0, halfDays: 1, totalWorkingMinutes: 4805 })
