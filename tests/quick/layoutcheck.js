.pragma library

// Walks a laid-out screen and says what a user would see wrong: text or a control outside the
// window or outside its card, text cut short, and things drawn over each other.

function kind(item) {
    const s = String(item)
    if (/^QQuickText\(/.test(s))
        return "text"
    if (/^(QQuickTextInput|QQuickTextField)\(/.test(s))
        return "input"
    if (/^(Icon|Spinner)_QMLTYPE/.test(s) || /^QQuickImage\(/.test(s))
        return "graphic"
    return ""
}

function typeName(item) {
    return String(item).replace(/_QMLTYPE.*|\(.*$/, "")
}

function isCard(item) {
    return /^Card_QMLTYPE/.test(String(item))
}

function isFlickable(item) {
    return item.contentItem !== undefined && item.contentY !== undefined && item.flickableDirection !== undefined
}

function describe(item) {
    let parts = []
    for (let i = item; i; i = i.parent) {
        if (i.objectName) {
            parts.unshift(i.objectName)
            if (parts.length === 3)
                break
        }
    }
    let label = typeName(item)
    if (kind(item) === "text" && item.text)
        label += " \"" + String(item.text).slice(0, 30) + "\""
    return label + " in " + (parts.join("/") || "?")
}

function shownOpacity(item) {
    let o = 1
    for (let i = item; i; i = i.parent)
        o *= i.opacity
    return o
}

function rectIn(item, target) {
    const p = item.mapToItem(target, 0, 0)
    return { x: p.x, y: p.y, w: item.width, h: item.height }
}

// Where a text's glyphs are drawn: its lines, placed in its box by its alignment.
function drawnRect(item, target) {
    if (kind(item) !== "text")
        return rectIn(item, target)
    const w = Math.min(item.contentWidth, item.width)
    const h = Math.min(item.contentHeight, item.height)
    let dx = 0, dy = 0
    if (item.horizontalAlignment === Qt.AlignHCenter)
        dx = (item.width - w) / 2
    else if (item.horizontalAlignment === Qt.AlignRight)
        dx = item.width - w
    if (item.verticalAlignment === Qt.AlignVCenter)
        dy = (item.height - h) / 2
    else if (item.verticalAlignment === Qt.AlignBottom)
        dy = item.height - h
    const p = item.mapToItem(target, dx, dy)
    return { x: p.x, y: p.y, w: w, h: h }
}

function inside(r, outer, slack) {
    return r.x >= outer.x - slack && r.y >= outer.y - slack
        && r.x + r.w <= outer.x + outer.w + slack && r.y + r.h <= outer.y + outer.h + slack
}

function overlapArea(a, b) {
    const w = Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x)
    const h = Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y)
    return w > 1 && h > 1 ? w * h : 0
}

function isAncestor(a, b) {
    for (let i = b.parent; i; i = i.parent)
        if (i === a)
            return true
    return false
}

// Every shown text, field and graphic under `root`, with what a check needs about it.
function leaves(root) {
    let found = []
    let queue = [root]
    while (queue.length > 0) {
        const item = queue.shift()
        if (!item.visible || item.opacity === 0)
            continue
        const k = kind(item)
        if (k && item.width > 0 && item.height > 0 && shownOpacity(item) > 0.01)
            found.push(item)
        // A field's own parts (placeholder, cursor) are checked as the field.
        if (k === "input")
            continue
        const children = item.children
        for (let c = 0; c < children.length; ++c)
            queue.push(children[c])
    }
    return found
}

// The problems found under `root`, drawn in `windowItem`. `mayElide` names the texts that are
// meant to be shortened with an ellipsis when room is short.
function problems(root, windowItem, mayElide) {
    const allowed = mayElide || []
    const win = { x: 0, y: 0, w: windowItem.width, h: windowItem.height }
    let found = []
    const items = leaves(root)
    let placed = []
    for (const item of items) {
        const r = drawnRect(item, windowItem)
        let flick = null
        let card = null
        let clips = []
        for (let a = item.parent; a && a !== windowItem.parent; a = a.parent) {
            if (!flick && isFlickable(a))
                flick = a
            if (!card && isCard(a))
                card = a
            if (a.clip && !isFlickable(a) && !isAncestor(a, windowItem))
                clips.push(a)
        }
        const name = describe(item)
        // Across, always in the window; down, in the window or in the content it scrolls with.
        if (r.x < -0.5 || r.x + r.w > win.w + 0.5)
            found.push(name + " sticks out of the window sideways (x " + r.x.toFixed(1) + ", w " + r.w.toFixed(1) + ")")
        if (flick) {
            const c = drawnRect(item, flick.contentItem)
            const bottom = Math.max(flick.contentHeight, flick.height) + 0.5
            if (c.y < flick.originY - 0.5 || c.y + c.h > flick.originY + bottom)
                found.push(name + " lies outside the scrolled content")
        } else if (r.y < -0.5 || r.y + r.h > win.h + 0.5) {
            found.push(name + " sticks out of the window (y " + r.y.toFixed(1) + ", h " + r.h.toFixed(1) + ")")
        }
        if (card && !inside(r, rectIn(card, windowItem), 0.5))
            found.push(name + " sticks out of its card " + describe(card))
        for (const c of clips) {
            if (!inside(r, rectIn(c, windowItem), 0.5)) {
                found.push(name + " is cut off by " + describe(c))
                break
            }
        }
        if (kind(item) === "text") {
            if (item.truncated && allowed.indexOf(item.objectName) < 0)
                found.push(name + " is cut short")
            if (item.contentWidth > item.width + 1 || item.contentHeight > item.height + 1)
                found.push(name + " is larger than its box (" + item.contentWidth.toFixed(1) + " x " + item.contentHeight.toFixed(1)
                           + " in " + item.width.toFixed(1) + " x " + item.height.toFixed(1) + ")")
        }
        if (kind(item) === "input" && item.contentHeight > item.height + 1)
            found.push(name + " is lower than its text")
        placed.push({ item: item, rect: r, layer: flick })
    }
    // Nothing drawn over anything else in the same layer (a scroll view's content, or what
    // stands still around it).
    for (let i = 0; i < placed.length; ++i) {
        for (let j = i + 1; j < placed.length; ++j) {
            const a = placed[i], b = placed[j]
            if (a.layer !== b.layer || isAncestor(a.item, b.item) || isAncestor(b.item, a.item))
                continue
            if (overlapArea(a.rect, b.rect) > 0)
                found.push(describe(a.item) + " overlaps " + describe(b.item))
        }
    }
    return found
}
