// The bytes of a letter: the header of a stored message (N.msg), the
// headers of a packet holding one message (serial.pkt), the marks of the
// message text, and the kinds of letter.  The writer puts letters together
// by these fields and the preview takes them apart by the same.  Every
// integer is unsigned, little-endian; a field of two bytes holds 16 bits.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/cp866.h"
#include "platform/short_str.h"

// ---- the kinds of letter ----------------------------------------------------

// The writer is told the kind of each letter: both AreaFix requests carry
// the link's password as their subject, so the subject does not tell them
// apart.
enum class LetterKind : uint8_t {
    Request,    // to AreaFix at a link: "-" and the area, which unsubscribes the node
    Notice,     // to a link's SysOp: the area and the sentence of its death
    Subscribe,  // to AreaFix at a link: "+" and the area, which subscribes the node
                // again to an area given back
};

// The subject of a subscriber notice.
inline constexpr const auto& NoticeSubject = "Echoarea killed."_cp;

// ---- message attributes --------------------------------------------------------

constexpr uint16_t AttributePrivate = 0x0001;
constexpr uint16_t AttributeKillSent = 0x0080;
constexpr uint16_t AttributeLocal = 0x0100;

constexpr uint16_t StoredAttributes = AttributePrivate | AttributeKillSent | AttributeLocal;  // 0x0181
constexpr uint16_t PackedAttributes = AttributePrivate | AttributeKillSent;                   // 0x0081

// ---- a stored message ------------------------------------------------------------

// The names are zero-filled to the end of their fields; a name as long as
// its field fills it with no closing zero.  The message text follows.
struct StoredMessageHeader {
    uint8_t fromUserName[36];
    uint8_t toUserName[36];
    uint8_t subject[72];
    uint8_t dateTime[20];  // "05 Mar 99  07:04:09" and its closing zero
    uint8_t timesRead[2];
    uint8_t destNode[2];
    uint8_t origNode[2];
    uint8_t cost[2];
    uint8_t origNet[2];
    uint8_t destNet[2];
    uint8_t dateWritten[4];  // the moment as a packed file time
    uint8_t dateArrived[4];
    uint8_t replyTo[2];  // in 1.msg, the mark a tosser keeps of what it has scanned
    uint8_t attribute[2];
    uint8_t nextReply[2];
};
static_assert(sizeof(StoredMessageHeader) == 190, "a stored message begins with 190 bytes of header");

// ---- a packet of one message -----------------------------------------------------

// A packet of type 2+: the header of the packet, then its messages.
struct PacketHeader {
    uint8_t origNode[2];
    uint8_t destNode[2];
    uint8_t year[2];   // four digits
    uint8_t month[2];  // 0 for January to 11 for December
    uint8_t day[2];
    uint8_t hour[2];
    uint8_t minute[2];
    uint8_t second[2];
    uint8_t baud[2];
    uint8_t packetType[2];
    uint8_t origNet[2];
    uint8_t destNet[2];
    uint8_t productCodeLow;
    uint8_t revisionMajor;
    uint8_t password[8];
    uint8_t qOrigZone[2];
    uint8_t qDestZone[2];
    uint8_t auxNet[2];
    uint8_t capabilityCopy[2];  // the capability word, byte-swapped
    uint8_t productCodeHigh;
    uint8_t revisionMinor;
    uint8_t capabilityWord[2];
    uint8_t origZone[2];
    uint8_t destZone[2];
    uint8_t origPoint[2];
    uint8_t destPoint[2];
    uint8_t productData[4];
};
static_assert(sizeof(PacketHeader) == 58, "a packet begins with 58 bytes of header");

constexpr uint16_t PacketType = 2;
constexpr uint16_t CapabilityWord = 0x0001;      // type 2+
constexpr uint16_t CapabilityWordCopy = 0x0100;  // the same, byte-swapped

// The header of the message in a packet.  After it come the name it is
// written to, the sender's name and the subject, each ended by a zero
// byte, then the message text.
struct PackedMessageHeader {
    uint8_t messageType[2];
    uint8_t origNode[2];
    uint8_t destNode[2];
    uint8_t origNet[2];
    uint8_t destNet[2];
    uint8_t attribute[2];
    uint8_t cost[2];
    uint8_t dateTime[20];  // as in a stored message
};
static_assert(sizeof(PackedMessageHeader) == 34, "a packed message begins with 34 bytes of header");

constexpr uint16_t PackedMessageType = 2;

// Where the names of the packet's message begin.
constexpr size_t PacketNamesOffset = sizeof(PacketHeader) + sizeof(PackedMessageHeader);

// Two zero bytes after the message end the packet.
constexpr unsigned PacketEndSize = 2;

// ---- the message text --------------------------------------------------------------

// Lines end with CR; a kludge line begins with ^A and its keyword.  The
// text ends with one zero byte.
constexpr uint8_t KludgeMark = 1;
constexpr uint8_t LineEnd = 13;
inline constexpr const auto& IntlKludge = "INTL "_cp;    // destination and own zone:net/node
inline constexpr const auto& ToPointKludge = "TOPT "_cp;    // the destination's point
inline constexpr const auto& FromPointKludge = "FMPT "_cp;  // the node's own point
inline constexpr const auto& MsgIdKludge = "MSGID: "_cp;

// An AreaFix request's line: its mark, then the area.
constexpr uint8_t RequestMark = '-';    // unsubscribes the node
constexpr uint8_t SubscribeMark = '+';  // subscribes it
