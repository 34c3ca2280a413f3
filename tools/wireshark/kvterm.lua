-- kvterm.lua: Wireshark dissector for kvterm session captures.
--
-- kvterm records MAP27 frames on the link type USER0 (147) and SUP frames on USER1 (148),
-- each frame as its exact wire bytes, and its context (the terminal's modes and the radio's
-- numbering when the recording began) on USER3 (150). This file shows the framing, the link
-- frame and the network message, with the message names kvterm's own decoder gives, and
-- the context.
--
-- Load it for one run:   wireshark -X lua_script:/usr/share/kvterm/wireshark/kvterm.lua FILE.pcapng
--                        tshark -X lua_script:/usr/share/kvterm/wireshark/kvterm.lua -r FILE.pcapng
-- or for good: copy it into ~/.local/lib/wireshark/plugins/ (Help > About Wireshark > Folders
-- names the personal Lua plugins folder).

-- Bit operations: bit32 (Lua 5.2), the bit library, or Lua 5.3's own operators.
local bitops = bit32 or bit or load([[return {
    band = function(a, b) return a & b end,
    bxor = function(a, b) return a ~ b end,
    rshift = function(a, n) return a >> n end,
}]])()
local band, bxor, rshift = bitops.band, bitops.bxor, bitops.rshift

-- BEGIN GENERATED TABLES (kvterm-lua-tables --write; do not edit by hand)
local map27_types = {
    [0x80] = "Receive Status (5.2.2.1.2)",
    [0x81] = "Receive SST (5.2.2.2.2)",
    [0x82] = "Receive MST (5.2.2.3.2)",
    [0xA3] = "Receive Modem Data (5.2.2.5.2)",
    [0xA4] = "Incomming Call (5.2.2.4.4)",
    [0xA5] = "Incomming Emergency Call (5.2.2.4.5)",
    [0xC0] = "Ack Positive",
    [0xD0] = "Ack Queuing",
    [0xE0] = "Ack Negative",
    [0xC4] = "Setup Progress Positive (5.2.2.4.3)",
    [0xD4] = "Setup Progress Queuing (5.2.2.4.3)",
    [0xE4] = "Setup Progress Negative (5.2.2.4.3)",
    [0xC5] = "Receive Progress Positive (5.2.2.4.6)",
    [0xD5] = "Receive Progress Queuing (5.2.2.4.6)",
    [0xE5] = "Receive Progress Negative (5.2.2.4.6)",
    [0x86] = "Cleared (Normal) (5.2.2.6.2)",
    [0xA6] = "Cleared (Abnormal) (5.2.2.6.2)",
    [0xC7] = "Diversion Ack Positive (5.2.2.7.3)",
    [0xE7] = "Diversion Ack Negative (5.2.2.7.3)",
    [0x01] = "Radio Test Results (5.2.2.8.12)",
    [0xB0] = "Radio Personality (5.2.2.8.2)",
    [0xB1] = "Numbering Information (5.2.2.8.3)",
    [0xB2] = "Operating Condition (5.2.2.8.5)",
    [0xB3] = "Radio Settings (5.2.2.8.8)",
    [0xB4] = "Protocol Information (5.2.2.8.9)",
    [0xB5] = "Network Information (5.2.2.8.6)",
}
local map27_types_unknown = "Unkown Command"
-- MAP27 types whose b1..b3 are the other party's prefix and ident
local map27_addressed = {
    [0x80] = true,
    [0x81] = true,
    [0x82] = true,
    [0xA4] = true,
    [0xA5] = true,
    [0xC0] = true,
    [0xD0] = true,
    [0xE0] = true,
    [0xC4] = true,
    [0xD4] = true,
    [0xE4] = true,
    [0xC5] = true,
    [0xD5] = true,
    [0xE5] = true,
    [0x86] = true,
    [0xA6] = true,
    [0xC7] = true,
    [0xE7] = true,
}
-- The terminal's MAP27 commands, as its command table names them
local map27_commands = {
    [0x80] = "Send Status",
    [0x81] = "Send SST",
    [0x82] = "Send MST",
    [0xA4] = "Setup Voice/Modem",
    [0xA5] = "Setup Emergency Voice/Modem",
    [0xA3] = "Send Modem Data",
    [0x86] = "Disconnect (Normal End)",
    [0xA6] = "Disconnect (Cancel Attempt)",
    [0x87] = "Diversion Request",
    [0xA7] = "Diversion Cancel",
    [0xB0] = "Radio Interrogation",
    [0xB2] = "Radio Control",
    [0xB3] = "Radio Management",
    [0xB4] = "Protocol Info",
    [0xB6] = "Volume Control",
    [0xB7] = "Dialled String",
    [0x01] = "Radio Test",
    [0x00] = "User Defined",
}
local map27_command_addressed = {
    [0x80] = true,
    [0x81] = true,
    [0x82] = true,
    [0xA4] = true,
    [0xA5] = true,
    [0x86] = true,
    [0xA6] = true,
    [0x87] = true,
    [0xA7] = true,
}
local sup_types = {
    [0x9B] = "Status Report",
    [0xB2] = "Data Send Acknowledge",
    [0xB4] = "Data Message Received",
    [0xC7] = "Error Report",
}
local sup_types_unknown = "Unkown Command"
local sup_formats = {
    [0x00] = "Msg Format: ASCII Data - Alert: RingRing",
    [0x01] = "Msg Format: ASCII Data - Alert: Bip",
    [0x02] = "Msg Format: ASCII Data - Alert: BipBip",
    [0x03] = "Msg Format: ASCII Data - Alert: Beep",
    [0x04] = "Msg Format: ASCII Data - Alert: Urgent",
    [0x05] = "Msg Format: ASCII Data - Alert: None",
    [0x06] = "Msg Format: ASCII Data - Alert: None",
    [0x07] = "Msg Format: ASCII Data - Alert: None",
    [0x08] = "Msg Format: GPS Poll Request",
    [0x09] = "Msg Format: Channel Change Request",
    [0x0A] = "Msg Format: Data = Status Only",
    [0x0B] = "Msg Format: Data = Status + GPS location",
    [0x0C] = "Msg Format: Data = Status + Job number",
    [0x0D] = "Msg Format: Data = Status + Job + GPS",
}
local sup_formats_unknown = "Message Format: Unknown"
-- The names in the recording context's text
local context_modes = { [0] = "Trunk mode", [1] = "PMR mode" }
local context_protocols = { [0] = "MAP27", [1] = "SUP" }
local context_debug_modes = { [0] = "debug off", [1] = "debug on" }
-- END GENERATED TABLES

local SYN, DLE, STX, ETX = 0x16, 0x10, 0x02, 0x03
local LINK_LR, LINK_LA, LINK_LT = 0x01, 0x02, 0x04
local SUP_DATA_MESSAGE_RECEIVED = 0xB4
local MAX_FRAME_DATA = 255 -- more data than a one-byte count: the receiver gives the frame up

local function name_of(tbl, unknown, value)
    return tbl[value] or unknown
end

-- CRC-16/USB: poly 0x8005 reflected (0xA001), init 0xFFFF, final complement.
local function crc16_usb(bytes)
    local crc = 0xFFFF
    for i = 1, #bytes do
        crc = bxor(crc, bytes[i])
        for _ = 1, 8 do
            if band(crc, 1) ~= 0 then
                crc = bxor(rshift(crc, 1), 0xA001)
            else
                crc = rshift(crc, 1)
            end
        end
    end
    return bxor(crc, 0xFFFF)
end

local function to_tvb(bytes, name)
    local ba = ByteArray.new()
    ba:set_size(#bytes)
    for i = 1, #bytes do ba:set_index(i - 1, bytes[i]) end
    return ba:tvb(name)
end

---------------------------------------------------------------------------------------------
-- MAP27

local map27 = Proto("kvmap27", "kvterm MAP27")
local link_names = { [LINK_LR] = "LR (link request)", [LINK_LA] = "LA (link acknowledge)", [LINK_LT] = "LT (link transfer)" }
local mf = {
    start = ProtoField.bytes("kvmap27.start", "SYN DLE STX"),
    wire = ProtoField.bytes("kvmap27.wire", "Data as sent (DLE doubled)"),
    doubled = ProtoField.uint8("kvmap27.doubled", "Doubled DLE bytes"),
    data = ProtoField.bytes("kvmap27.data", "Data (undoubled)"),
    stop = ProtoField.bytes("kvmap27.end", "DLE ETX"),
    fcs = ProtoField.uint16("kvmap27.fcs", "FCS", base.HEX),
    fcs_good = ProtoField.bool("kvmap27.fcs.good", "FCS verified"),
    link = ProtoField.uint8("kvmap27.link", "Link message", base.HEX, link_names),
    lr_param1 = ProtoField.uint8("kvmap27.lr.param1", "Parameter 1"),
    lr_param2 = ProtoField.uint8("kvmap27.lr.param2", "Parameter 2"),
    lr_param3 = ProtoField.uint8("kvmap27.lr.param3", "Parameter 3"),
    la_nr = ProtoField.uint8("kvmap27.la.nr", "N(R)"),
    la_credit = ProtoField.uint8("kvmap27.la.credit", "Credit"),
    lt_ns = ProtoField.uint8("kvmap27.lt.ns", "N(S)"),
    lt_ar = ProtoField.uint8("kvmap27.lt.ar", "AR (acknowledgement request)"),
    lt_reserved = ProtoField.uint8("kvmap27.lt.reserved", "Reserved"),
    msg_type = ProtoField.uint8("kvmap27.msg.type", "Message type", base.HEX),
    msg_name = ProtoField.string("kvmap27.msg.name", "Message"),
    prefix = ProtoField.uint8("kvmap27.msg.prefix", "Prefix"),
    ident = ProtoField.uint16("kvmap27.msg.ident", "Ident", base.HEX),
    msg = ProtoField.bytes("kvmap27.msg", "Message bytes"),
}
map27.fields = mf
local m_incomplete = ProtoExpert.new("kvmap27.incomplete", "Incomplete frame", expert.group.MALFORMED, expert.severity.ERROR)
local m_bad_fcs = ProtoExpert.new("kvmap27.fcs.bad", "Bad FCS: the receiver rejects this frame", expert.group.CHECKSUM, expert.severity.ERROR)
local m_too_long = ProtoExpert.new("kvmap27.too_long", "More than 255 data bytes: the receiver rejects this frame", expert.group.MALFORMED, expert.severity.ERROR)
map27.experts = { m_incomplete, m_bad_fcs, m_too_long }

-- The terminal's messages are named as its command table names them, the radio's as the
-- decoder does.
local function map27_message_name(t, outbound)
    if outbound then return name_of(map27_commands, map27_types_unknown, t) end
    return name_of(map27_types, map27_types_unknown, t)
end

local function is_outbound(pinfo)
    return pinfo.p2p_dir == 0 -- sent
end

-- The link summary, worded as kvdecode words it.
local function map27_summary(d, outbound)
    local n = #d
    if n == 0 then return "frame without link message" end
    local t = d[1]
    if t == LINK_LR and n >= 4 then
        return string.format("LR param1=%d param2=%d param3=%d", d[2], d[3], d[4])
    elseif t == LINK_LA and n >= 3 then
        return string.format("LA N(R)=%d credit=%d", d[2], d[3])
    elseif t == LINK_LT and n >= 4 then
        -- After N(S): AR, the acknowledgement request, and a reserved byte, named only when set.
        local s = string.format("LT N(S)=%d AR=%d", d[2], d[3])
        if d[4] ~= 0 then s = s .. string.format(" reserved=%d", d[4]) end
        if n > 4 then s = s .. ": " .. map27_message_name(d[5], outbound) end
        return s
    end
    return string.format("link message %02X", t)
end

function map27.dissector(tvb, pinfo, tree)
    pinfo.cols.protocol = "MAP27"
    local n = tvb:len()
    local root = tree:add(map27, tvb())
    if n < 3 or tvb(0, 1):uint() ~= SYN or tvb(1, 1):uint() ~= DLE or tvb(2, 1):uint() ~= STX then
        root:add_proto_expert_info(m_incomplete, "No SYN DLE STX at the start")
        pinfo.cols.info = "frame without link message rejected (incomplete frame)"
        return n
    end
    root:add(mf.start, tvb(0, 3))

    -- Undo the DLE doubling up to DLE ETX.
    local data, doubled, i, etx = {}, 0, 3, nil
    while i < n do
        local b = tvb(i, 1):uint()
        if b ~= DLE then
            data[#data + 1] = b
            i = i + 1
        elseif i + 1 < n and tvb(i + 1, 1):uint() == DLE then
            data[#data + 1] = DLE
            doubled = doubled + 1
            i = i + 2
        elseif i + 1 < n and tvb(i + 1, 1):uint() == ETX then
            etx = i
            break
        else
            break
        end
    end
    if i > 3 then root:add(mf.wire, tvb(3, i - 3)) end
    root:add(mf.doubled, doubled)

    local complete = etx ~= nil and n == etx + 4
    local good = false
    if etx ~= nil then root:add(mf.stop, tvb(etx, 2)) end
    if complete then
        local covered = {}
        for k = 1, #data do covered[k] = data[k] end
        covered[#covered + 1] = DLE
        covered[#covered + 1] = ETX
        good = crc16_usb(covered) == tvb(etx + 2, 2):le_uint()
        root:add_le(mf.fcs, tvb(etx + 2, 2))
        local item = root:add(mf.fcs_good, tvb(etx + 2, 2), good)
        if not good then item:add_proto_expert_info(m_bad_fcs) end
    else
        root:add_proto_expert_info(m_incomplete, "The frame ends before DLE ETX and both FCS bytes")
    end

    local outbound = is_outbound(pinfo)
    local summary = map27_summary(data, outbound)
    if not complete then
        summary = summary .. " rejected (incomplete frame)"
    elseif not good then
        summary = summary .. " rejected (bad FCS)"
    elseif #data > MAX_FRAME_DATA then
        root:add_proto_expert_info(m_too_long)
        summary = summary .. " rejected (too long)"
    end
    pinfo.cols.info = summary
    root:append_text(": " .. summary)
    if #data == 0 then return n end

    local d = to_tvb(data, "Undoubled data")
    local link = root:add(mf.data, d())
    link:add(mf.link, d(0, 1))
    local t = data[1]
    if t == LINK_LR and #data >= 4 then
        link:add(mf.lr_param1, d(1, 1))
        link:add(mf.lr_param2, d(2, 1))
        link:add(mf.lr_param3, d(3, 1))
    elseif t == LINK_LA and #data >= 3 then
        link:add(mf.la_nr, d(1, 1))
        link:add(mf.la_credit, d(2, 1))
    elseif t == LINK_LT and #data >= 4 then
        link:add(mf.lt_ns, d(1, 1))
        link:add(mf.lt_ar, d(2, 1))
        link:add(mf.lt_reserved, d(3, 1))
        if #data > 4 then
            local msg = link:add(mf.msg, d(4))
            local mt = data[5]
            msg:add(mf.msg_type, d(4, 1))
            msg:add(mf.msg_name, d(4, 1), map27_message_name(mt, outbound))
            local addressed = outbound and map27_command_addressed[mt] or (not outbound and map27_addressed[mt])
            if addressed and #data >= 8 then
                msg:add(mf.prefix, d(5, 1))
                msg:add(mf.ident, d(6, 2))
            end
        end
    end
    return n
end

---------------------------------------------------------------------------------------------
-- SUP

local sup = Proto("kvsup", "kvterm SUP")
local sf = {
    length = ProtoField.uint8("kvsup.length", "Length"),
    leading = ProtoField.uint8("kvsup.leading", "Leading byte", base.HEX),
    msg_type = ProtoField.uint8("kvsup.type", "Message type", base.HEX),
    msg_name = ProtoField.string("kvsup.name", "Message"),
    address = ProtoField.uint16("kvsup.address", "Source radio's individual address", base.HEX),
    format = ProtoField.uint8("kvsup.format", "Message format"),
    format_name = ProtoField.string("kvsup.format.name", "Data format"),
    data = ProtoField.bytes("kvsup.data", "Data"),
    checksum = ProtoField.uint8("kvsup.checksum", "Checksum", base.HEX),
    checksum_good = ProtoField.bool("kvsup.checksum.good", "Checksum verified"),
}
sup.fields = sf
local s_incomplete = ProtoExpert.new("kvsup.incomplete", "Incomplete frame", expert.group.MALFORMED, expert.severity.ERROR)
local s_bad_sum = ProtoExpert.new("kvsup.checksum.bad", "Bad checksum: the receiver rejects this frame", expert.group.CHECKSUM, expert.severity.ERROR)
sup.experts = { s_incomplete, s_bad_sum }

-- The fields of a message from the radio; returns its name as the summary gives it.
local function sup_received(tvb, root, t, last)
    local name = name_of(sup_types, sup_types_unknown, t)
    root:add(sf.msg_name, tvb(2, 1), name)
    if t == SUP_DATA_MESSAGE_RECEIVED and last >= 5 then
        root:add(sf.address, tvb(3, 2))
        local format = tvb(5, 1):uint()
        local format_name = name_of(sup_formats, sup_formats_unknown, format)
        root:add(sf.format, tvb(5, 1))
        root:add(sf.format_name, tvb(5, 1), format_name)
        if last >= 6 then root:add(sf.data, tvb(6, last - 5)) end
        return name .. ", " .. format_name
    end
    if last >= 3 then root:add(sf.data, tvb(3, last - 2)) end
    return name
end

function sup.dissector(tvb, pinfo, tree)
    pinfo.cols.protocol = "SUP"
    local n = tvb:len()
    local root = tree:add(sup, tvb())
    if n == 0 then
        root:add_proto_expert_info(s_incomplete, "Empty frame")
        pinfo.cols.info = "SUP empty frame rejected (incomplete frame)"
        return n
    end
    local length = tvb(0, 1):uint()
    root:add(sf.length, tvb(0, 1))
    local summary = string.format("SUP L=%d", length)
    -- Message bytes 1 .. length-1: leading byte, type, the rest; the checksum at length.
    local last = math.min(length - 1, n - 1)
    if last >= 1 then root:add(sf.leading, tvb(1, 1)) end
    if last >= 2 then
        local t = tvb(2, 1):uint()
        root:add(sf.msg_type, tvb(2, 1))
        if is_outbound(pinfo) then
            -- The decoder's names are for the radio's messages only.
            summary = summary .. string.format(": type %02X", t)
            if last >= 3 then root:add(sf.data, tvb(3, last - 2)) end
        else
            summary = summary .. ": " .. sup_received(tvb, root, t, last)
        end
    end
    if n < length + 1 then
        root:add_proto_expert_info(s_incomplete, "The frame ends before its length and checksum")
        summary = summary .. " rejected (incomplete frame)"
    else
        local good = false
        if length >= 1 then
            local sum = length
            for k = 1, length - 1 do sum = sum + tvb(k, 1):uint() end
            good = band(sum, 0xFF) == tvb(length, 1):uint() and n == length + 1
            root:add(sf.checksum, tvb(length, 1))
        end
        local item = root:add(sf.checksum_good, tvb(math.max(length, 0), 1), good)
        if not good then
            item:add_proto_expert_info(s_bad_sum)
            summary = summary .. " rejected (bad checksum)"
        end
    end
    pinfo.cols.info = summary
    root:append_text(": " .. summary)
    return n
end

---------------------------------------------------------------------------------------------
-- The recording's context: kvterm's modes and the radio's last Numbering Information, as a
-- packet of its own interface (USER3, "context") when a recording starts and whenever the
-- terminal's modes change. It is no frame on the line: it has no direction, and its
-- comment says what it holds for readers without this dissector.

local context = Proto("kvcontext", "kvterm context")
local cf = {
    mode = ProtoField.uint8("kvcontext.mode", "Operating mode", base.DEC, context_modes),
    protocol = ProtoField.uint8("kvcontext.protocol", "Protocol", base.DEC, context_protocols),
    debug = ProtoField.uint8("kvcontext.debug", "Debug mode", base.DEC, context_debug_modes),
    numbering = ProtoField.bytes("kvcontext.numbering", "Numbering Information, as the decoder received it"),
}
context.fields = cf
local c_unknown = ProtoExpert.new("kvcontext.unknown", "Not a kvterm context", expert.group.MALFORMED, expert.severity.WARN)
context.experts = { c_unknown }

-- Worded as kvdecode's context line.
local function context_summary(mode, protocol, debug, numbering)
    local s = (context_modes[mode] or string.format("mode %d", mode)) .. ", " ..
        (context_protocols[protocol] or string.format("protocol %d", protocol)) .. ", " ..
        (context_debug_modes[debug] or string.format("debug %d", debug))
    if #numbering == 0 then return s .. ", no Numbering Information" end
    local hex = {}
    for i = 1, #numbering do hex[i] = string.format("%02X", numbering[i]) end
    return s .. ", Numbering Information " .. table.concat(hex, " ")
end

-- "KVCX", a version, the three modes, n and the n bytes of the Numbering Information.
function context.dissector(tvb, pinfo, tree)
    pinfo.cols.protocol = "kvterm"
    local root = tree:add(context, tvb())
    local n = tvb:len() >= 9 and tvb(8, 1):uint() or 0
    if tvb:len() < 9 or tvb(0, 4):string() ~= "KVCX" or tvb(4, 1):uint() < 1 or 9 + n > tvb:len() then
        root:add_proto_expert_info(c_unknown)
        pinfo.cols.info = "not a kvterm context"
        return tvb:len()
    end
    local numbering = {}
    for i = 1, n do numbering[i] = tvb(8 + i, 1):uint() end
    local summary = "kvterm context: " .. context_summary(tvb(5, 1):uint(), tvb(6, 1):uint(), tvb(7, 1):uint(), numbering)
    pinfo.cols.info = summary
    root:set_text(summary)
    root:add(cf.mode, tvb(5, 1))
    root:add(cf.protocol, tvb(6, 1))
    root:add(cf.debug, tvb(7, 1))
    if n > 0 then root:add(cf.numbering, tvb(9, n)) end
    return tvb:len()
end

local encap = DissectorTable.get("wtap_encap")
encap:add(wtap.USER0, map27)
encap:add(wtap.USER1, sup)
encap:add(wtap.USER3, context)
