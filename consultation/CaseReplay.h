// A case from a case file checked against the loaded knowledge base and
// replayed into a consultation session through the same calls as answers
// typed by hand, and the session's consultation taken down as a case.
// Qt-free; fault messages are UTF-8.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "CaseFile.h"
#include "ConsultationSession.h"

namespace okb {

// False with a fault when the file names a base digest other than digest.
bool CheckCaseFileBase(const TCaseFile& file, const std::string& digest, TCaseFileResult& fault);

// Brings the coefficients of a file written on another certainty scale (its
// "# scale:" line) to the scale of inForce: each answer given as a
// coefficient becomes the coefficient that gives the same answer (0..1) on
// it. Answers without a method of their own count as coefficients when
// unsetAsCertainty (the first form: when inForce answers by coefficients).
// False with a fault, file unchanged, for a coefficient outside the file's
// own scale.
bool AdaptCaseFileScale(TCaseFile& file, const TPreferences& inForce, TCaseFileResult& fault);
bool AdaptCaseFileScale(TCaseFile& file, const TPreferences& inForce, bool unsetAsCertainty, TCaseFileResult& fault);

// What a case is checked against, for a caller that holds the base in its
// own way (a batch runs on engines of its own): each evidence by number,
// the outcomes by name, the scale and the method of answers without one.
struct TCaseChecks {
  enum TEvidence { Missing, NotAskable, Askable };
  std::function<TEvidence(std::int32_t number)> evidence;
  std::function<bool(const std::string& cp1251Name)> hasOutcome;
  TPreferences scale;             // responseNo and responseYes as in force
  bool certaintyInForce = true;   // the method of answers without one
};

// An answer of a checked case, read as its method reads it.
struct TCheckedAnswer {
  float value = 0.0f;  // the coefficient or the probability as entered
  bool asCertainty = true;
};

// The checks of CheckCase on what checks gives; answers, when given, gets
// each answer's value in column order (only when the case passes).
bool CheckCaseWith(const TCaseChecks& checks, const TCase& c, TCaseFileResult& fault,
                   std::vector<TCheckedAnswer>* answers = nullptr);

// Checks a case against the session's base and scale without changing
// anything: every evidence exists and can be asked, every answer is in range
// for its method (answers without one take the method in force), switched-off
// evidences exist, the true outcome (when given) is one of the base's.
bool CheckCase(const TConsultationSession& session, const TCase& c, TCaseFileResult& fault);

// Replays a case: the consultation is reset, the case's evidences (and only
// those) switched off, the consultation started, and each answer given in
// column order: its evidence is asked, the answer method switched to the
// answer's own when it differs, and the cell's text entered as in the answer
// field; the significances and the lists are brought up to date once, after
// the last answer, to what answers one at a time give them (where equal
// items could have taken their order from the answers in between, the case
// is replayed once more answer by answer). The method in force before is put
// back at the end. Leaves the session due, so that the next idle pass asks on
// or ends the consultation. A case that CheckCase refuses changes nothing.
// asked, when given, is called once with every evidence asked, before its
// answer.
bool ReplayCase(TConsultationSession& session, const TCase& c, TCaseFileResult& fault,
                const std::function<void(const TCaseAnswer&)>& asked = {});

// The session's consultation as a case: the answers of the history in order
// with the method of each, and the switched-off evidences.
TCase CaseOfSession(const TConsultationSession& session, const std::string& name);

}  // namespace okb
