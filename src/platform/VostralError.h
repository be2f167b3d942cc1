// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <stdexcept>

/// The one error type of the program: a number and a description that names the thing and the reason.
class VostralError : public std::runtime_error
{
public:
    VostralError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description)
    {}

    int number() const { return m_number; }
    QString description() const { return m_description; }

private:
    int m_number;
    QString m_description;
};

/// Error numbers the program raises itself; platform errors keep their own numbers where they have one.
namespace ErrorNumber {
constexpr int FileNotFound = 53;
constexpr int DeviceUnavailable = 68;
constexpr int PathNotFound = 76;
constexpr int PermissionDenied = 70;
constexpr int InvalidArgument = 5;
constexpr int Overflow = 6;
constexpr int SettingsWrite = 75;
constexpr int Database = 3049;
constexpr int NotACatalogue = 3343;
/// A change to a catalogue that can only be read.
constexpr int ReadOnlyCatalogue = 3027;
/// A change by ID that found no record with that ID.
constexpr int NoSuchItem = 3021;
constexpr int LegacyFile = 3051;
constexpr int ProcessStart = 7001;
/// A name, key or group typed by the user that matches no item, or more than one.
constexpr int UnknownItem = 7101;
/// A schedule that could not be set up or removed.
constexpr int Schedule = 7102;
/// An item whose archive or source cannot be handed to the archiver safely (see BackupCommand::refusal).
constexpr int UnsafeItem = 7103;
/// A backup not run: the drive that holds the backup device is not plugged in, or another is in its place.
constexpr int DriveMissing = 7104;
} // namespace ErrorNumber
