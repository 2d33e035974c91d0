import QtQuick

// One binding the compiler turns into C++ and one function it leaves to the interpreter.
Item {
    height: 10
    width: height * 2

    function untyped(value) {
        return value
    }
}
