// DataPipeline.h: runs an ordered list of stages pass by pass until everything has flowed
// through.
//
// The first stage decides the end through its source: a run ends well after a pass in which
// that source was at its end and no stage held anything. A pass that moves nothing while that
// rule is not met can never lead anywhere, so the run fails instead of spinning.
#pragma once
#include "core/ExtPtrArray.h"
#include "core/StringBuffer.h"

class DataProcessor;
class ProgressMeter;

class DataPipeline {
public:
    DataPipeline();
    DataPipeline(const DataPipeline&) = delete;
    DataPipeline& operator=(const DataPipeline&) = delete;
    // Frees the list, never the stages.
    virtual ~DataPipeline();

    // Appends a stage (not owned).
    void addProcessor(DataProcessor* processor);
    // True when all data went through; false on abort, a failed step or a pass without progress.
    // A pipeline without stages has nothing to move and ends with true.
    bool run(ProgressMeter* meter);

    const StringBuffer& getName() const { return m_name; }

private:
    DataProcessor* stageAt(int i) const;
    // Runs one pass; -1 on failure or abort, else 0 with the pass's findings.
    int runPass(ProgressMeter* meter, bool* firstAtEnd, uint64_t* pendingSum);
    uint64_t movedSum() const;

    ExtPtrArray m_stages;
    StringBuffer m_name;
};
