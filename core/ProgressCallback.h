// ProgressCallback.h: what a ProgressMeter reports to.
//
// The data streams, the XML parser and the sockets advance a meter when one is given; the meter
// passes whole-percent steps and, while the percent stands still, a periodic heartbeat on to
// this interface. Either call may set *abort to ask the work to stop.
#pragma once

class ProgressCallback {
public:
    virtual ~ProgressCallback() = default;
    virtual void onPercentDone(int percent, bool* abort) = 0;
    virtual void onHeartbeat(bool* abort) = 0;
};
