import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Shell
import Tessaphone.Popover
import Tessaphone.Testing

// Every pop-up menu of the mixer window and the console, in every theme: a dark popup, readable
// items, a visible hover; texts shown as they are ("R&B" keeps its "&" and is no mnemonic);
// emoji drawn in colour; tooltips dark like the windows. Each menu leaves a picture.
TestCase {
    id: testCase
    name: "Menus"
    when: windowShown
    visible: true
    width: 360
    height: 700

    readonly property int pid: 801

    Component {
        id: popoverComponent
        AudioMixerPopover { width: 360; height: 700 }
    }

    property var popover: null
    property var window: null

    function initTestCase() {
        Fixture.addDevice("speakers", "Speakers", "Tessaphone Tests", true)
        Fixture.addDevice("stage", "Studio & Stage", "Tessaphone Tests", false)
        Fixture.listApps([{ pid: pid, name: "Music", bundle: "org.music", playing: true },
                          { pid: 802, name: "Chat", bundle: "org.chat", playing: false }])
        Mixer.toggleTapForPID(pid)
        Fixture.settle()
    }

    function cleanup() {
        if (popover) popover.destroy()
        popover = null
        if (window && window.visible) {
            window.close()
            tryCompare(window.contentItem.children[0], "item", null)
        }
        Mixer.resetEQ(pid)
        Mixer.selectedConsolePID = null
        Theme.choice = "classic"
        mouseMove(testCase, 1, 1)
    }

    function child(root, name) {
        const item = findChild(root, name)
        verify(item, name)
        return item
    }

    function chroma(c) { return Math.max(c.r, c.g, c.b) - Math.min(c.r, c.g, c.b) }
    function distance(a, b) { return Math.abs(a.r - b.r) + Math.abs(a.g - b.g) + Math.abs(a.b - b.b) }

    // How many 30° hue bins the clearly coloured pixels of `item` fall into: one for a glyph drawn
    // in a single colour, several for a colour emoji.
    function hueBins(item) {
        const bins = {}
        for (const c of Fixture.pixels(item)) {
            if (chroma(c) > 0.25) bins[Math.floor(c.hslHue * 12)] = true
        }
        return Object.keys(bins).length
    }

    // The menu `menu` of `scene` (an item of the window) is open: checks its looks in the current
    // theme, hovers its first item that can be chosen, and saves a picture of the window.
    function checkMenu(menu, scene, picture) {
        tryCompare(menu, "opened", true)
        Fixture.render(scene)
        const background = menu.background.color
        verify(background.hslLightness < 0.3 && background.a > 0.9, picture + ": a dark popup, " + background)
        // What the window draws agrees: the popup's inside (left of its items) is dark.
        const inside = menu.background.mapToItem(null, 2, menu.background.height / 2)
        const drawn = Fixture.pixel(scene.Window.window, Math.round(inside.x), Math.round(inside.y))
        verify(drawn.hslLightness < 0.3, picture + ": drawn dark, " + drawn)

        let first = null
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item.label === undefined) continue
            const text = child(item, "itemLabel")
            verify(text.color.hslLightness > 0.55, picture + ": item " + i + " readable, " + text.color)
            verify(distance(text.color, background) > 0.9, picture + ": item " + i + " stands out")
            const top = text.mapToItem(item, 0, 0).y
            verify(Math.abs(top - (item.height - top - text.height)) <= 1,
                   picture + ": item " + i + " label centred in its row, " + top + " of " + item.height)
            if (!first && item.enabled) first = item
        }
        verify(first, picture + ": an item to choose")
        mouseMove(first, first.width / 2, first.height / 2)
        tryCompare(first, "highlighted", true)
        const highlight = child(first, "itemHighlight").color
        verify(highlight.a > 0.3 && distance(highlight, background) > 0.3, picture + ": visible hover, " + highlight)
        Fixture.render(scene)
        verify(Fixture.saveImage(scene.Window.window, picture) !== "")
        menu.close()
        tryCompare(menu, "visible", false)
    }

    function showPopover() {
        popover = createTemporaryObject(popoverComponent, testCase)
        Fixture.render(popover)
        const row = child(popover, "appRow" + pid + "-true")
        row.isEQExpanded = true
        row.isAdvancedEQ = true
        Fixture.render(popover)
        return row
    }

    function test_popoverMenus() {
        for (const choice of Theme.choices) {
            Theme.choice = choice
            const row = showPopover()
            for (const [button, menu] of [["outputMenuButton", "outputMenu"], ["eqPresetButton", "eqPresetMenu"],
                                          ["compressorPresetButton", "compressorPresetMenu"]]) {
                mouseClick(child(row, button))
                checkMenu(child(row, menu), popover, "menu-popover-" + menu + "-" + choice)
            }
            popover.destroy()
            popover = null
        }
    }

    // A row's menu, closed by Escape or by a choice, gives the keyboard focus back to its button,
    // with the ring when it was opened from the keyboard: the next Tab goes on from there.
    function test_aClosedMenuGivesTheFocusBackToItsButton() {
        const row = showPopover()
        for (const [name, menuName] of [["outputMenuButton", "outputMenu"], ["eqPresetButton", "eqPresetMenu"],
                                        ["compressorPresetButton", "compressorPresetMenu"]]) {
            const button = child(row, name)
            const menu = child(row, menuName)
            button.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryCompare(menu, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "visible", false)
            verify(button.activeFocus, name + " has the focus again after Escape")
            verify(button.visualFocus, name + " shows its ring again")

            mouseClick(button)
            tryCompare(menu, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "visible", false)
            verify(button.activeFocus, name + " has the focus after a menu a click opened")
        }

        const presets = child(row, "eqPresetButton")
        presets.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        const menu = child(row, "eqPresetMenu")
        tryCompare(menu, "opened", true)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return)
        tryCompare(menu, "visible", false)
        verify(!AppRowRules.eqIsFlat(Fixture.appRow(pid).eqGains), "a preset was chosen")
        verify(presets.activeFocus && presets.visualFocus, "the preset button has the focus after the choice")
        keyClick(Qt.Key_Tab)
        let inRow = false
        for (let at = row.Window.activeFocusItem; at; at = at.parent) if (at === row) inRow = true
        verify(inRow, "Tab went on within the row, not from the window's start")
    }

    function test_popoverMenuTextsAreShownAsTheyAre() {
        const row = showPopover()
        mouseClick(child(row, "outputMenuButton"))
        const outputs = child(row, "outputMenu")
        tryCompare(outputs, "opened", true)
        const labels = []
        for (let i = 0; i < outputs.count; ++i) {
            const label = findChild(outputs.itemAt(i), "itemLabel")
            if (label) labels.push(label.text)
        }
        verify(labels.indexOf(OutsideText.isolated("Studio & Stage")) >= 0, "the device keeps its &: " + labels)
        outputs.close()

        mouseClick(child(row, "eqPresetButton"))
        const presets = child(row, "eqPresetMenu")
        tryCompare(presets, "opened", true)
        let rnb = null
        for (let i = 0; i < presets.count; ++i) if (presets.itemAt(i).label === "R&B") rnb = presets.itemAt(i)
        verify(rnb, "an R&B entry")
        compare(child(rnb, "itemLabel").text, "R&B")
        const before = JSON.stringify(Fixture.appRow(pid).eqGains)
        keyClick(Qt.Key_B, Qt.AltModifier)
        compare(JSON.stringify(Fixture.appRow(pid).eqGains), before, "Alt+B chose nothing")
        presets.close()
    }

    function openConsole() {
        Mixer.selectedConsolePID = pid
        Windows.open("command-center")
        window = Windows.window("command-center")
        tryCompare(window, "visible", true)
        window.width = 1100
        window.height = 760
        // Key presses go to the window that holds the keyboard focus, which X hands over later.
        window.requestActivate()
        tryCompare(window, "active", true)
        const view = window.contentItem.children[0].item
        verify(view !== null)
        Fixture.render(view)
        return view
    }

    // Scrolls the card column so that `item` shows near its top.
    function reveal(view, item) {
        const flick = child(view, "detailScroll").contentItem
        const top = item.mapToItem(child(view, "panelColumn"), 0, 0).y
        flick.contentY = Math.max(0, Math.min(top - 8, flick.contentHeight - flick.height))
        Fixture.render(view)
    }

    function test_consoleMenus() {
        Mixer.saveCurrentAsProfile("Evening", "moon")
        Fixture.settle()
        for (const choice of Theme.choices) {
            Theme.choice = choice
            const view = openConsole()
            const output = child(view, "outputMenu")
            mouseClick(output)
            checkMenu(output.menu, view, "menu-console-output-" + choice)

            const eq = child(view, "equalizerCard")
            reveal(view, eq)
            mouseClick(child(eq, "eqPresetButton"))
            checkMenu(child(eq, "eqPresetMenu"), view, "menu-console-eqPresets-" + choice)

            const compressor = child(view, "compressorCard")
            reveal(view, compressor)
            mouseClick(child(compressor, "compressorPresetChip"))
            checkMenu(child(compressor, "compressorPresetMenu"), view, "menu-console-compressorPresets-" + choice)

            const chip = child(view, "profileChip-Evening")
            mouseClick(chip, chip.width / 2, chip.height / 2, Qt.RightButton)
            checkMenu(child(chip, "profileContextMenu"), view, "menu-console-profile-" + choice)

            window.close()
            tryCompare(window.contentItem.children[0], "item", null)
        }
        for (const profile of Mixer.audioProfiles) Mixer.deleteProfile(profile.id)
    }

    // The output menu is as wide as its longest device name, so that outputs that differ only
    // at the end can be told apart; a name too long for the window is cut and shown whole as a
    // tooltip.
    function test_theOutputMenuFitsItsDeviceNames() {
        const names = {"analog": "Built-in Audio Analog Stereo",
                       "hdmi2": "Built-in Audio Digital Stereo (HDMI 2)",
                       "hdmi3": "Built-in Audio Digital Stereo (HDMI 3)",
                       "endless": "A very long device name " + "that goes on and on ".repeat(12) + "(the end)"}
        for (const uid in names) Fixture.addDevice(uid, names[uid], "Tessaphone Tests", false)
        try {
            const view = openConsole()
            window.width = 960
            window.height = 640
            Fixture.render(view)
            const output = child(view, "outputMenu")
            mouseClick(output)
            const menu = output.menu
            tryCompare(menu, "opened", true)
            Fixture.render(view)
            verify(menu.width <= window.width, "inside the window: " + menu.width)
            for (const uid of ["analog", "hdmi2", "hdmi3", "stage"]) {
                const label = child(child(menu.contentItem, "deviceItem-" + uid), "itemLabel")
                compare(label.truncated, false, uid + " whole in a menu " + menu.width + " wide")
            }
            verify(Fixture.saveImage(window, "menu-console-output-long-names") !== "")
            const endless = child(menu.contentItem, "deviceItem-endless")
            verify(child(endless, "itemLabel").truncated, "too long for the window: cut")
            const whole = child(menu.contentItem, "deviceItem-hdmi3")
            mouseMove(whole, whole.width / 2, whole.height / 2)
            wait(900)
            compare(child(whole, "itemToolTip").visible, false, "a whole name has no tooltip")
            mouseMove(endless, endless.width / 2, endless.height / 2)
            const tip = child(endless, "itemToolTip")
            tryCompare(tip, "visible", true, 3000)
            compare(tip.text, OutsideText.isolated(names.endless))
            compare(tip.contentItem.textFormat, Text.PlainText)
            Fixture.render(view)
            verify(Fixture.saveImage(window, "menu-console-output-tooltip") !== "")
            menu.close()
            tryCompare(menu, "visible", false)
        } finally {
            for (const uid in names) Fixture.removeDevice(uid)
        }
    }

    function test_consolePresetMenuKeepsTheAmpersand() {
        const view = openConsole()
        const eq = child(view, "equalizerCard")
        reveal(view, eq)
        mouseClick(child(eq, "eqPresetButton"))
        const menu = child(eq, "eqPresetMenu")
        tryCompare(menu, "opened", true)
        const rnb = child(eq, "eqMenuR&B")
        compare(child(rnb, "itemLabel").text, "R&B")
        const before = JSON.stringify(Fixture.appRow(pid).eqGains)
        keyClick(Qt.Key_B, Qt.AltModifier)
        compare(JSON.stringify(Fixture.appRow(pid).eqGains), before, "Alt+B chose nothing")
        menu.close()
    }

    function test_emojiAreDrawnInColour() {
        const row = showPopover()
        mouseClick(child(row, "eqPresetButton"))
        const presets = child(row, "eqPresetMenu")
        tryCompare(presets, "opened", true)
        Fixture.render(popover)
        const guitar = child(presets.itemAt(1), "itemEmoji")
        verify(hueBins(guitar) >= 2, "the guitar in the popover's preset menu is in colour")
        presets.close()
        popover.destroy()
        popover = null

        const view = openConsole()
        const eq = child(view, "equalizerCard")
        reveal(view, eq)
        mouseClick(child(eq, "eqPresetButton"))
        const menu = child(eq, "eqPresetMenu")
        tryCompare(menu, "opened", true)
        Fixture.render(view)
        verify(hueBins(child(child(eq, "eqMenuRock"), "itemEmoji")) >= 2, "the console's preset menu")
        menu.close()

        const recording = child(view, "recordingCard")
        reveal(view, recording)
        const disc = child(recording, "captureChipBoth")
        // The disc; the chips' knobs and microphone are grey in the colour font itself.
        verify(hueBins(child(disc, "chipEmoji")) >= 2, "the capture chip")
    }

    function test_tooltipsAreDarkLikeTheWindows() {
        for (const choice of Theme.choices) {
            Theme.choice = choice
            const view = openConsole()
            const recording = child(view, "recordingCard")
            reveal(view, recording)
            const chip = child(recording, "captureChipOriginal")
            mouseMove(chip, chip.width / 2, chip.height / 2)
            const tip = chip.ToolTip.toolTip
            tryCompare(tip, "visible", true, 3000)
            tryCompare(tip, "opened", true)
            compare(tip.text, "Raw app audio, unprocessed")
            verify(tip.background.color.hslLightness < 0.3, "dark tooltip: " + tip.background.color)
            verify(tip.contentItem.color.hslLightness > 0.6, "light text: " + tip.contentItem.color)
            Fixture.render(view)
            verify(Fixture.saveImage(window, "tooltip-console-capture-" + choice) !== "")
            mouseMove(view, 2, 2)
            tryCompare(tip, "visible", false, 3000)
            window.close()
            tryCompare(window.contentItem.children[0], "item", null)
        }
    }
}
