// The debug stream of a pass: everything written to it goes to standard
// error, each line indented by the current nesting level
// (`COutputFilter_AutoIndent::CAutoIndent` raises it for a scope). The
// stream is closed when the pass ends.
#pragma once

#include <boost/iostreams/filtering_stream.hpp>

class CPassDebugStream : public boost::iostreams::filtering_ostream {
public:
  CPassDebugStream();
  ~CPassDebugStream() override;
  CPassDebugStream(const CPassDebugStream &) = delete;
  CPassDebugStream &operator=(const CPassDebugStream &) = delete;
};
