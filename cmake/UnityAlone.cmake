# Sources compiled alone under KORV_UNITY: their file-local names (anonymous namespaces, statics)
# are also a neighbour's, and one batch would define them twice, or they include <asm/termbits.h>,
# whose struct termios is not glibc's (the serial line). Paths from the repository root.
set(KORV_UNITY_ALONE
  admin/forms/GesSecur.cpp
  admin/forms/GroupTabs.cpp
  admin/forms/email.cpp
  console/AlarmSession.cpp
  console/AlarmSessionTakes.cpp
  console/MainWindowModel.cpp
  console/ManualAlarms.cpp
  history/MonthReader.cpp
  platform/SerialLine.cpp
  platform/SerialSettings.cpp
  receiver/FbiDecoder.cpp
  receiver/SescoaDecoder.cpp
  receiver/SilentKnightDecoders.cpp
  receiver/SmallLineDecoders.cpp
  receiver/SurgardDecoders.cpp
  receiver/TavlorineDecoders.cpp
  reports/viewer/RtfReport.cpp
  senders/SmsSession.cpp
  store/accounts/Schedules.cpp
  store/base/FreeLists.cpp
  store/events/EventDatabase.cpp
  store/events/EventStack.cpp
  store/events/OperatorActions.cpp
  store/intake/TestSignals.cpp
  tests/util/PtyPeer.cpp
  tools/korvstore/verb_stack.cpp
  tools/kvpeer/ReceiverPeer.cpp
)
