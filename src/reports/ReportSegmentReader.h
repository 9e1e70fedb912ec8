#pragma once

namespace wf {

class ReportOutlet;
class ReportReadState;
class ReportSection;
class ReportXmlNode;
class ReportFormatter;

// The part of a report file below a section's "pagesegments": the bands, their outlets, the outlets'
// display-pattern arguments, formatters and borders. Read with the rules and state of ReportTemplateReader.
class ReportSegmentReader {
public:
    static void readPageSegments(ReportReadState& state, const ReportXmlNode* node, ReportSection* section);

private:
    static void readOutlets(ReportReadState& state, const ReportXmlNode* node, class ReportPageSegment* segment);
    static void readOutletChild(ReportReadState& state, const ReportXmlNode* child, ReportOutlet* outlet, bool isChart);
    static void readArguments(ReportReadState& state, const ReportXmlNode* node, ReportOutlet* outlet);
    static ReportFormatter* readFormatter(ReportReadState& state, const ReportXmlNode* node);
    static void readBorders(ReportReadState& state, const ReportXmlNode* node, ReportOutlet* outlet);
};

} // namespace wf
