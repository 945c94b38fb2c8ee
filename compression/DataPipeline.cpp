// DataPipeline.cpp: begin, passes of steps, finish.
#include "compression/DataPipeline.h"

#include <cstdio>

#include "compression/DataProcessor.h"
#include "core/ProgressMeter.h"

namespace {

// Runs its stages in list order: begin on every stage, then passes that step each stage once, then
// finish on every stage only after a pass in which the first stage's source was at its end and no
// stage reported pending data. A failed step, an abort or a stalled pass returns false without
// calling finish. The counter gives each pipeline a numbered name.
int g_pipelineCounter = 1;

}  // namespace

DataPipeline::DataPipeline() {
    char name[40];
    std::snprintf(name, sizeof name, "DataPipeline_%d", g_pipelineCounter++);
    m_name.setString(name);
}

DataPipeline::~DataPipeline() { m_stages.removeAll(); }

void DataPipeline::addProcessor(DataProcessor* processor) {
    if (processor != nullptr) m_stages.append(processor);
}

DataProcessor* DataPipeline::stageAt(int i) const { return static_cast<DataProcessor*>(m_stages.elementAt(i)); }

uint64_t DataPipeline::movedSum() const {
    uint64_t sum = 0;
    for (int i = 0; i < m_stages.getCount(); ++i) sum += stageAt(i)->getMovedCount();
    return sum;
}

// The pass stops at the first step returning -1, or at an abort seen after a step, so the findings
// may cover only some stages. Only stage 0 sets firstAtEnd.
int DataPipeline::runPass(ProgressMeter* meter, bool* firstAtEnd, uint64_t* pendingSum) {
    *pendingSum = 0;
    for (int i = 0; i < m_stages.getCount(); ++i) {
        DataProcessor* stage = stageAt(i);
        if (stage->step() == -1) return -1;
        if (meter != nullptr && meter->isAborted()) return -1;
        if (i == 0) *firstAtEnd = stage->isSourceAtEnd();
        *pendingSum += stage->pendingCount();
    }
    return 0;
}

bool DataPipeline::run(ProgressMeter* meter) {
    int count = m_stages.getCount();
    if (count == 0) return true;
    for (int i = 0; i < count; ++i) stageAt(i)->begin();
    // Starts at UINT64_MAX so that the first pass is not judged a stall against an earlier pending
    // sum.
    uint64_t lastPending = UINT64_MAX;
    for (;;) {
        uint64_t movedBefore = movedSum();
        bool firstAtEnd = false;
        uint64_t pendingSum = 0;
        if (runPass(meter, &firstAtEnd, &pendingSum) == -1) return false;
        if (pendingSum == 0 && firstAtEnd) break;
        // Nothing moved and nothing changed hands: the next pass would be the same.
        if (movedSum() == movedBefore && pendingSum == lastPending) return false;
        lastPending = pendingSum;
    }
    for (int i = 0; i < count; ++i) stageAt(i)->finish();
    return true;
}
