// Ends the bridge with a status after its message has been written.
#pragma once

class CBridgeExit {
public:
  explicit CBridgeExit(int status) : m_Status(status) {}
  int Status() const { return m_Status; }

private:
  int m_Status;
};
