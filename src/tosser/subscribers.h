// The subscriber list of an echo area statement: where it begins after the
// description and the options, and the addresses it names, abbreviations
// completed.
//
// The list is a run of addresses separated by blanks, tabs, "-", "x" or
// "y"; an address may leave out what it shares with the one before it (the
// first with the node's own address): "5020/1" keeps the zone, "1" the
// zone and net, ".1" names a point of the previous node.  "p" before the
// end of an address keeps that address out of the letters.
#pragma once

#include "platform/cp866.h"
#include "platform/short_str.h"
#include "report/report.h"
#include "tosser/source.h"

// How many addresses one record of the letter queue holds at most.
inline constexpr uint8_t AddressesPerRecord = 10;

// Removes from text everything up to and including the last occurrence of
// marker, and the rest of that word, then the blanks after it.  Leaves "#"
// when that word runs on into the next piece of the line, and "!" when a
// description in double quotes goes on in a later piece.  The marker "-\""
// is the double quote searched for as the end of a description that began
// in an earlier piece.
void StripThrough(const Str255& marker, Str255& text);
template <unsigned N>
inline void StripThrough(const ShortStr<N>& marker, Str255& text) {
    Str255 m;
    AssignString(m, marker);
    StripThrough(m, text);
}

// The statement's text from where its subscriber list begins: after a
// quoted description, after the last "$" word and after the last "-0"
// word, reading further pieces of the line as needed.  Empty when the line
// holds no list.
Str255 FindSubscriberList(Str255 text, const StatementSource& source);

// Takes each completed record of addresses (1 to 10 addresses, each
// followed by one blank) with the caller's context; Take gives false when
// the record could not be kept.
struct SubscriberRecordSink {
    void* context;
    bool (*Take)(void* context, const Str255& record);
};

struct SubscriberScan {
    bool listError;   // a character outside the list syntax (error 8 reported)
    bool sinkFailed;  // the sink refused a record; the scan stopped there
    bool anyAddress;  // at least one address went to the sink
};

// Scans the subscriber list that begins text and goes on in the further
// pieces of the line, giving every completed record to sink.  A character
// outside the syntax, or an address that lacks its zone, net or node, is
// reported as error 8 with the area's name (a warning) and ends the scan.
Outcome ScanSubscribers(Str255 text, const StatementSource& source, const Str255& areaName,
                        const SubscriberRecordSink& sink, SubscriberScan& scan);
