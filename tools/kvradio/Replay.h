#pragma once
// The radio's side of a recorded session as a script: the network messages the terminal
// took from the radio, in order, with their recorded spacing, after the Numbering
// Information the recording's context says the terminal held. MAP27 messages go out through
// the radio's own link layer once the link is up, so sequence numbers fit the new session;
// SUP messages once the terminal has sent a frame.
#include <cstdint>
#include <string>
#include <vector>

struct ReplayScript {
    bool pmr = false;               // the protocol of the recorded messages
    std::vector<std::string> lines; // script commands
    int messages = 0;               // of the recording (the context's numbering not counted)
    int skipped = 0;                // messages of the other protocol, left out
    std::string cut;                // why the file's end could not be read ("" when whole)
};

// False with a one-line reason when the file is no readable capture or holds no message
// from the radio. A file damaged or cut short gives the messages before the fault, with
// the reason in script.cut.
bool BuildReplayScript(const std::uint8_t* data, std::size_t n, ReplayScript& script, std::string& error);
