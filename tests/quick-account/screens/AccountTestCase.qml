import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Orvane

// What the account screen tests share: a phone-sized window, and finding, typing into and
// tapping controls the way a user does.
TestCase {
    id: testCase
    when: windowShown
    // The screens are children of the test case, so it has to be shown for them to take taps.
    visible: true
    width: 390
    height: 844

    function control(root, name) {
        const item = findChild(root, name)
        verify(item, "no control " + name)
        return item
    }

    function input(root, name) {
        return control(control(root, name), "input")
    }

    function typeInto(root, name, text) {
        const edit = input(root, name)
        mouseClick(edit)
        tryVerify(() => edit.activeFocus, 1000, name + " takes focus")
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function clearField(root, name) {
        const edit = input(root, name)
        mouseClick(edit)
        tryVerify(() => edit.activeFocus)
        edit.selectAll()
        keyClick(Qt.Key_Delete)
        compare(edit.text, "")
    }

    function tap(root, name) {
        const item = control(root, name)
        tryVerify(() => item.visible, 2000, name + " is visible")
        mouseClick(item)
    }

    // What a screen reader finds for a control: the item itself, or the first item inside it
    // that carries an accessible role (a component may wrap its button in a plain item).
    function accessible(item, role, name) {
        let queue = [item]
        while (queue.length > 0) {
            const candidate = queue.shift()
            if (candidate.Accessible && candidate.Accessible.role !== Accessible.NoRole) {
                compare(candidate.Accessible.role, role, "role of " + item.objectName)
                compare(candidate.Accessible.name, name, "name of " + item.objectName)
                return
            }
            for (let i = 0; i < candidate.children.length; ++i)
                queue.push(candidate.children[i])
        }
        fail("no accessible control in " + item.objectName)
    }
}
