# Sources that compile alone in the unity build: their file-local names (in an
# anonymous namespace or static) clash with another source of the same target.
set(TINDRAL_UNITY_SKIP
  src/Code/CodeOperator.cpp
  src/Code/NativeCode.cpp
  src/Function/Function_Date.cpp
  src/Function/Function_GameActivation.cpp
  src/Function/Function_GameEvent.cpp
  src/Function/Function_GameExternal.cpp
  src/Function/Function_GameInstance.cpp
  src/Function/Function_GamePath.cpp
  src/Function/Function_GameRoom.cpp
  src/Function/Function_Highscore.cpp
  src/Function/Function_Math.cpp
  src/Function/Function_Platform.cpp
  src/Function/Function_Process.cpp
  src/Function/Function_Sound.cpp
  src/Graphics/ImageFileDds.cpp
  src/Graphics/ImageFileTga.cpp
  src/Host/Dialog.cpp
  src/Host/OpenAL/OpenALDevice.cpp
  src/Host/SDL/SDLClipboard.cpp
  src/IO/Gamepad.cpp
  src/Object/Object.cpp
  src/Path/Path.cpp
  src/Physics/PhysicsJoint.cpp
  src/Physics/PhysicsObject.cpp
  src/Room/RoomLive.cpp
  src/Room/Transition.cpp
  src/Runner/Paths.cpp
  src/Sound/Audio_Main.cpp
  src/Sound/Audio_Voice.cpp
  src/Support/Achievement.cpp
  tests/Container/LayoutTest.cpp
  tests/Container/RoundTripTest.cpp
  tests/Function/StringTest.cpp
  tests/IO/InteractionBuiltinsTest.cpp
  tests/IO/RecordPlaybackTest.cpp
  tests/Physics/ContactTest.cpp
  tests/Room/RoomEnterTest.cpp
  tests/Room/RoomWorldTest.cpp
  tests/Runner/ProcessStateTest.cpp
)
foreach(f ${TINDRAL_UNITY_SKIP})
  set_source_files_properties(${CMAKE_SOURCE_DIR}/${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()
