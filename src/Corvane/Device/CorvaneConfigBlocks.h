#pragma once
// The configuration blocks exactly as a node sends them after the header of
// its poll reply: one struct per layout, holding the raw bytes and nothing
// else, so the size of a struct is the number of bytes read for its layout.
// Where each field lies inside is given by the slot tables of
// CorvaneConfigLayout.cpp; nothing lays a host struct over the wire bytes.

#include <QtGlobal>

namespace Ostrel::Corvane {

struct Corvane416CONFIG {
    uchar bytes[684];
};
struct Corvane44DRCONFIG {
    uchar bytes[684];
};
struct Corvane1616CONFIG {
    uchar bytes[684];
};
struct CorvaneNewCONFIG {
    uchar bytes[328];
};
struct CorvaneMicroCONFIG {
    uchar bytes[684];
};
struct CorvaneRGBX6CONFIG {
    uchar bytes[638];
};
struct BriselCONFIG {
    uchar bytes[698];
};

static_assert(sizeof(Corvane416CONFIG) == 684 && sizeof(CorvaneNewCONFIG) == 328
        && sizeof(CorvaneRGBX6CONFIG) == 638 && sizeof(BriselCONFIG) == 698,
    "a block struct is its layout's bytes and nothing more");

} // namespace Ostrel::Corvane
