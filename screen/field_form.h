// The field form: the dialog in which the user adjusts a set of numeric or two-choice values
// with + and - (keys or the adjust buttons under the mouse), then accepts with Enter or OK or
// leaves with Esc or CANCEL. A caller fills the one FieldForm record, each field pointing at one
// of the caller's variables, and runs RunFieldForm on it; the variables change in place, step by
// step, so callers hand the form working copies and keep them only when ok comes back true.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace screen {

// FormField.Kind values (3 is not a kind).
constexpr uint8_t ChoiceKind = 0;
constexpr uint8_t ByteKind = 1;
constexpr uint8_t IntegerKind = 2;
constexpr uint8_t RealKind = 4;

constexpr int kMaxFormFields = 50;
constexpr size_t kFormTitleMax = 60;
constexpr size_t kFieldLabelMax = 70;
constexpr size_t kFieldTextMax = 20;  // UnitText, TrueText, FalseText

struct FormField {
  std::string Label;  // caption left of the value, up to 70 characters
  uint8_t Kind = ByteKind;
  // Only the reference that matches Kind is used.
  float* RealValue = nullptr;
  uint8_t* ByteValue = nullptr;
  uint8_t* ChoiceValue = nullptr;  // a true/false byte: 1 true
  int16_t* IntValue = nullptr;
  std::string UnitText;  // written straight after the value; carries its own leading space
  float Step = 1.0f;     // in stored units; truncated for ByteKind and IntegerKind
  float Maximum = 0.0f;  // in stored units
  float Minimum = 0.0f;
  float Scale = 1.0f;    // shown number = stored value * Scale
  std::string TrueText;  // ChoiceKind: shown when the value is 1
  std::string FalseText;
  int16_t Column = 0;    // text cell of the field's anchor: the value box ends at its left edge
  int16_t Row = 0;       // the field takes this text row and the next
  int16_t Width = 0;     // character places given to the shown number
  int16_t Decimals = 0;  // for ByteKind and RealKind
};

struct FieldFormRecord {
  std::string Title;                // up to 60 characters, for the screen frame
  uint8_t FieldCount = 0;           // 1 to 50
  int16_t OkColumn = 0, OkRow = 0;  // text cell of the OK button's top-left corner
  int16_t CancelColumn = 0, CancelRow = 0;
  std::array<FormField, kMaxFormFields + 1> Fields{};  // 1 to FieldCount used; 0 unused
};

// The one form record the screens that adjust values fill before each run.
extern FieldFormRecord FieldForm;

// The form as its loop sees it: where each field and button lies. Fields 1 to count are used.
struct FormCell {
  int16_t column = 0, row = 0;  // a text cell
};
struct FormLayout {
  int count = 1;
  std::array<FormCell, kMaxFormFields + 1> fields{};  // a field's anchor cell
  FormCell ok, cancel;                                // a button's top-left cell
};
// The layout of a form record, its field count brought within 1 to 50.
FormLayout FormLayoutOf(const FieldFormRecord& form);

// What the dialog knows between two passes of its loop.
struct FormState {
  FormLayout layout;     // never changed by a step
  uint8_t current = 1;   // the highlighted field
  int factor = 5;        // the auto-repeat factor: shorter pauses while a button stays down
  bool held = false;     // a button was down in the last pass: the next pass pauses first
  bool stepped = false;  // a step was applied, whether or not it changed the value
  bool ok = false;       // accepted (Enter or OK)
  bool cancelled = false;
};

constexpr int kNoKey = -1;

// What one pass read: the key (upper-cased, a cursor key's zero passed over) or kNoKey, and the
// mouse buttons down and the pointer's text cell.
struct FormInput {
  int key = kNoKey;
  int16_t buttons = 0;
  int16_t column = 0, row = 0;
};

// What the pass does to the fields, in this order.
enum class FormAction : uint8_t {
  Unselect,  // the value box drawn as not highlighted
  Select,    // the value box drawn as highlighted
  Increase,  // IncreaseField
  Decrease,  // DecreaseField
};
struct FormEffect {
  FormAction action;
  uint8_t field;
  bool operator==(const FormEffect& o) const { return action == o.action && field == o.field; }
};

struct FormStepResult {
  FormState state;
  std::vector<FormEffect> effects;
};

// One pass of the dialog's loop, without the screen: the keys up and down (and H and P, their
// scan codes) move the highlight round the fields; + and - step the highlighted field; Enter
// accepts and Esc cancels. Any button on a field's caption or value box highlights the field,
// and on its adjust button steps it (the upper half up); the left button alone on OK accepts,
// on CANCEL cancels, and OK wins when both are hit. A pass with neither a key nor a button
// only resets the repeat factor.
FormStepResult FormStep(const FormState& state, const FormInput& input);

// Runs the dialog until it is accepted or cancelled. Only ever sets ok and changed to true: the
// caller clears both first. ok: accepted (Enter or OK); changed: accepted after at least one
// step was applied.
void RunFieldForm(FieldFormRecord& form, bool& ok, bool& changed);

void DrawField(const FormField& field, bool selected);
void DrawFieldValue(const FormField& field, bool selected);
void IncreaseField(FormField& field);
void DecreaseField(FormField& field);
void ClampField(FormField& field);
void DrawOkButton(const FieldFormRecord& form, bool pressed);
void DrawCancelButton(const FieldFormRecord& form, bool pressed);
// The pointer lies on the 7 x 2 cells from the button's top-left cell with the left button
// alone down.
bool ButtonHit(int16_t column, int16_t row);

// The value text of a field as the value box shows it, without its UnitText.
std::string FieldValueText(const FormField& field);

}  // namespace screen
