/*
 * Keeps reply lines by query text and plays them to a FakeController. attach() installs a
 * responder that asks answer() first and falls back to "ok" for unknown lines.
 */
#include "boardscript.h"

namespace support {

BoardScript::BoardScript()
{
    answers.insert("$458", { "$458=123456", "ok" });
    answers.insert("$459", { "$459=4", "ok" });
    setFirmware("4.4.41");
    answers.insert("$$", { "$0=10", "$1=25", "ok" });
}

void BoardScript::setFirmware(const QByteArray &version)
{
    answers.insert("$I",
        { "[VER:1.1h.20190825:]", "[OPT:VNMHL,35,254,6]", "[CNC_FW_VER:v" + version + "]",
            "[CNC_FW_REV:g1a2b3c4]", "[CNC_FW_BUILD_DATE:2023-05-17_14:03:22UTC]", "[N_AXIS:3]",
            "[BOARD NAME:RDX-B2]", "[BOARD SERIAL:0042]", "[DOUT:SRMF,16]", "[DIN:I1I2E]", "ok" });
}

bool BoardScript::answer(FakeController &peer, const FakeController::Line &line) const
{
    const auto found = answers.constFind(line.text);
    if (found == answers.constEnd())
        return false;
    // With "$459" in unframed, "$459=4" goes out through sendLine() and only the closing "ok"
    // through reply(). A silenced query has no lines, so nothing is sent, yet it counts as
    // answered.
    const bool framedLines = !unframed.contains(line.text);
    for (int index = 0; index < found->size(); ++index) {
        if (framedLines || index == found->size() - 1)
            peer.reply(line, found->at(index));
        else
            peer.sendLine(found->at(index));
    }
    return true;
}

void BoardScript::attach(FakeController &peer) const
{
    peer.setResetBanner(banner);
    // Captures the script and the peer by reference: both must outlive the responder, and later
    // changes to answers take effect.
    peer.setResponder([this, &peer](const FakeController::Line &line) {
        if (!answer(peer, line))
            peer.reply(line, "ok");
    });
}

} // namespace support
