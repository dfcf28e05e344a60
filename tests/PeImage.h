#pragma once

// Reads a Windows executable (PE file) as it lies on disk, without loading
// it: the machine, optional-header kind and subsystem, the DLLs it imports,
// at start or delay-loaded, and every resource of its resource section.
// Reading the file itself rather than asking the system loader works the
// same on any host, Wine included.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtEndian>

inline quint16 word(const QByteArray &d, qint64 at)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(d.constData()) + at);
}

inline quint32 dword(const QByteArray &d, qint64 at)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(d.constData()) + at);
}

// One Windows resource, from a .res file or an executable's resource
// section. A type or name given as a string has id 0.
struct ResEntry
{
    quint16 typeId = 0;
    QString typeName;
    quint16 nameId = 0;
    QString name;
    quint16 language = 0;
    QByteArray data;
};

struct PeImage
{
    quint16 machine = 0;
    quint16 optionalMagic = 0; // 0x10B: PE32, 0x20B: PE32+
    quint16 subsystem = 0;
    QStringList imports;       // DLL names, in directory order
    QStringList delayImports;
    QVector<ResEntry> resources;
};

class PeReader
{
public:
    // Fills *image from the file at path; false, with *error saying where,
    // when the file is not a PE file or one of its directories is damaged.
    bool read(const QString &path, PeImage *image, QString *error)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = file.errorString();
            return false;
        }
        if (file.size() > 0x7FFFFFFF) {
            *error = QStringLiteral("larger than 2 GB");
            return false;
        }
        // Mapped, not read: the launcher carries its bundle and is large.
        const uchar *base = file.map(0, file.size());
        if (!base) {
            *error = file.errorString();
            return false;
        }
        m_d = QByteArray::fromRawData(reinterpret_cast<const char *>(base), int(file.size()));
        m_error = error;
        const bool ok = readHeaders(image) && readImports(image) && readDelayImports(image)
            && readResources(image);
        // Everything kept has been copied out; the mapping ends with the file.
        m_d.clear();
        return ok;
    }

private:
    struct Section
    {
        quint32 virtualAddress;
        quint32 virtualSize;
        quint32 rawSize;
        quint32 rawOffset;
    };
    struct Directory
    {
        quint32 rva = 0;
        quint32 size = 0;
    };

    enum : int {
        DirImport = 1,
        DirResource = 2,
        DirDelayImport = 13,
    };

    bool fail(const QString &message)
    {
        *m_error = message;
        return false;
    }

    bool has(qint64 at, qint64 length) const
    {
        return at >= 0 && length >= 0 && at + length <= m_d.size();
    }

    // File offset of the bytes at rva; *available is how many of them the
    // file holds from there on in the same section. -1 when the address lies
    // in no section or in the zero-filled tail that the file does not hold.
    qint64 offsetOf(quint32 rva, qint64 *available) const
    {
        if (rva < m_headerSize) {
            *available = m_headerSize - rva;
            return rva;
        }
        for (const Section &s : m_sections) {
            const qint64 extent = s.virtualSize ? s.virtualSize : s.rawSize;
            const qint64 into = qint64(rva) - s.virtualAddress;
            if (into < 0 || into >= extent)
                continue;
            if (into >= s.rawSize)
                return -1;
            *available = qMin<qint64>(extent, s.rawSize) - into;
            return s.rawOffset + into;
        }
        return -1;
    }

    // Whether rva lies in a section once loaded, held in the file or not.
    bool inImage(quint32 rva) const
    {
        for (const Section &s : m_sections) {
            const qint64 extent = s.virtualSize ? s.virtualSize : s.rawSize;
            if (rva >= s.virtualAddress && qint64(rva) - s.virtualAddress < extent)
                return true;
        }
        return false;
    }

    // Offset of length bytes at rva that the file holds in full, or -1.
    qint64 offsetOf(quint32 rva, qint64 length) const
    {
        qint64 available = 0;
        const qint64 at = offsetOf(rva, &available);
        return at >= 0 && available >= length && has(at, length) ? at : -1;
    }

    bool asciiAt(quint32 rva, QString *text) const
    {
        qint64 available = 0;
        const qint64 at = offsetOf(rva, &available);
        if (at < 0)
            return false;
        const qint64 end = qMin<qint64>(at + available, m_d.size());
        for (qint64 p = at; p < end; ++p) {
            if (m_d[int(p)] == '\0') {
                *text = QString::fromLatin1(m_d.constData() + at, int(p - at));
                return true;
            }
        }
        return false;
    }

    bool readHeaders(PeImage *image)
    {
        if (!has(0, 64) || word(m_d, 0) != 0x5A4D)
            return fail(QStringLiteral("no MZ header"));
        const qint64 pe = dword(m_d, 0x3C);
        if (!has(pe, 24) || dword(m_d, pe) != 0x00004550)
            return fail(QStringLiteral("no PE signature at the offset the MZ header gives"));
        image->machine = word(m_d, pe + 4);
        const int sectionCount = word(m_d, pe + 6);
        const int optionalSize = word(m_d, pe + 20);
        const qint64 optional = pe + 24;
        if (optionalSize < 2 || !has(optional, optionalSize))
            return fail(QStringLiteral("truncated optional header"));
        image->optionalMagic = word(m_d, optional);

        // Both kinds are read, so that a 32-bit build is reported by the
        // checks of its fields rather than as an unreadable file.
        qint64 directories = 0;
        qint64 countAt = 0;
        m_pe32Plus = image->optionalMagic == 0x20B;
        if (m_pe32Plus) {
            countAt = optional + 108;
            directories = optional + 112;
            if (optionalSize < 112)
                return fail(QStringLiteral("PE32+ optional header of %1 bytes").arg(optionalSize));
            m_imageBase = qFromLittleEndian<quint64>(
                reinterpret_cast<const uchar *>(m_d.constData()) + optional + 24);
        } else if (image->optionalMagic == 0x10B) {
            countAt = optional + 92;
            directories = optional + 96;
            if (optionalSize < 96)
                return fail(QStringLiteral("PE32 optional header of %1 bytes").arg(optionalSize));
            m_imageBase = dword(m_d, optional + 28);
        } else {
            return fail(QStringLiteral("unknown optional header magic 0x%1")
                            .arg(image->optionalMagic, 0, 16));
        }
        image->subsystem = word(m_d, optional + 68);
        m_headerSize = dword(m_d, optional + 60);

        const quint32 directoryCount = dword(m_d, countAt);
        if (directories + qint64(directoryCount) * 8 > optional + optionalSize)
            return fail(QStringLiteral("%1 data directories overrun the optional header")
                            .arg(directoryCount));
        for (quint32 i = 0; i < directoryCount && i < 16; ++i)
            m_directories[i] = {dword(m_d, directories + i * 8), dword(m_d, directories + i * 8 + 4)};

        const qint64 sections = optional + optionalSize;
        if (!has(sections, qint64(sectionCount) * 40))
            return fail(QStringLiteral("truncated section table"));
        for (int i = 0; i < sectionCount; ++i) {
            const qint64 s = sections + i * 40;
            m_sections.append({dword(m_d, s + 12), dword(m_d, s + 8), dword(m_d, s + 16),
                               dword(m_d, s + 20)});
        }
        return true;
    }

    // IMAGE_IMPORT_DESCRIPTOR: 20 bytes, the DLL name's address at 12; a
    // descriptor of zeros ends the list.
    bool readImports(PeImage *image)
    {
        const Directory dir = m_directories[DirImport];
        if (dir.rva == 0)
            return true;
        for (quint32 rva = dir.rva;; rva += 20) {
            const qint64 at = offsetOf(rva, qint64(20));
            if (at < 0)
                return fail(QStringLiteral("import directory runs out of the file at 0x%1").arg(rva, 0, 16));
            const quint32 nameRva = dword(m_d, at + 12);
            if (nameRva == 0 && dword(m_d, at + 16) == 0)
                return true;
            QString name;
            if (!asciiAt(nameRva, &name))
                return fail(QStringLiteral("import descriptor at 0x%1 has no readable DLL name").arg(rva, 0, 16));
            image->imports.append(name);
        }
    }

    // The delay-load descriptor: 32 bytes, attributes at 0 and the DLL
    // name's address at 4; a descriptor of zeros ends the list. Attribute
    // bit 0 clear marks the old form that holds virtual addresses, not RVAs.
    bool readDelayImports(PeImage *image)
    {
        const Directory dir = m_directories[DirDelayImport];
        if (dir.rva == 0)
            return findDelayDescriptors(image);
        for (quint32 rva = dir.rva;; rva += 32) {
            const qint64 at = offsetOf(rva, qint64(32));
            if (at < 0)
                return fail(QStringLiteral("delay-load directory runs out of the file at 0x%1").arg(rva, 0, 16));
            const quint32 attributes = dword(m_d, at);
            quint64 name = dword(m_d, at + 4);
            if (name == 0)
                return true;
            if (!(attributes & 1)) {
                if (name < m_imageBase)
                    return fail(QStringLiteral("delay-load descriptor at 0x%1 names no address in the image").arg(rva, 0, 16));
                name -= m_imageBase;
            }
            QString dll;
            if (name > 0xFFFFFFFFu || !asciiAt(quint32(name), &dll))
                return fail(QStringLiteral("delay-load descriptor at 0x%1 has no readable DLL name").arg(rva, 0, 16));
            image->delayImports.append(dll);
        }
    }

    // GNU ld (2.40 at least) links the delay-load descriptors that dlltool
    // makes for a delay-load import library, but leaves the directory entry
    // empty; the program's own helper loads the DLL at its first call all the
    // same. Without a directory, the image is therefore searched for such
    // descriptors: 4-byte aligned, attributes 1 (RVAs), a name that reads as
    // a DLL file name, module handle, address table and name table given and
    // the name table's first entry set, bound table, unload table and time
    // stamp zero.
    bool findDelayDescriptors(PeImage *image)
    {
        for (const Section &s : qAsConst(m_sections)) {
            const qint64 extent = s.virtualSize ? qMin(s.virtualSize, s.rawSize) : s.rawSize;
            for (qint64 into = 0; into + 32 <= extent; into += 4) {
                const qint64 at = s.rawOffset + into;
                if (!has(at, 32))
                    break;
                if (dword(m_d, at) != 1 || dword(m_d, at + 20) != 0 || dword(m_d, at + 24) != 0
                    || dword(m_d, at + 28) != 0)
                    continue;
                const quint32 name = dword(m_d, at + 4);
                const quint32 handle = dword(m_d, at + 8);
                const quint32 addresses = dword(m_d, at + 12);
                const quint32 names = dword(m_d, at + 16);
                if (name == 0 || !inImage(handle) || !inImage(addresses))
                    continue;
                const qint64 firstName = offsetOf(names, qint64(m_pe32Plus ? 8 : 4));
                if (firstName < 0
                    || (dword(m_d, firstName) == 0 && (!m_pe32Plus || dword(m_d, firstName + 4) == 0)))
                    continue;
                QString dll;
                if (asciiAt(name, &dll) && isDllFileName(dll))
                    image->delayImports.append(dll);
            }
        }
        return true;
    }

    static bool isDllFileName(const QString &name)
    {
        if (name.size() < 5 || name.size() > 255
            || !name.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
            return false;
        for (const QChar c : name) {
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && !QStringLiteral("._-+").contains(c))
                return false;
        }
        return true;
    }

    // The resource tree has three levels, type, name and language, each an
    // IMAGE_RESOURCE_DIRECTORY (16 bytes, then the counts of named and of
    // numbered entries at 12 and 14) followed by its 8-byte entries. Offsets
    // inside the tree are relative to its start; only the leaves'
    // IMAGE_RESOURCE_DATA_ENTRY give the data's RVA and size.
    bool readResources(PeImage *image)
    {
        const Directory dir = m_directories[DirResource];
        if (dir.rva == 0)
            return true;
        m_tree = offsetOf(dir.rva, qint64(dir.size));
        if (m_tree < 0)
            return fail(QStringLiteral("resource directory not held in the file"));
        m_treeSize = dir.size;
        return readResourceLevel(0, 0, ResEntry(), image);
    }

    bool readResourceLevel(quint32 offset, int level, const ResEntry &path, PeImage *image)
    {
        if (qint64(offset) + 16 > m_treeSize)
            return fail(QStringLiteral("resource directory at +0x%1 runs past the tree").arg(offset, 0, 16));
        const qint64 at = m_tree + offset;
        const int count = word(m_d, at + 12) + word(m_d, at + 14);
        if (qint64(offset) + 16 + count * 8 > m_treeSize)
            return fail(QStringLiteral("entries of resource directory at +0x%1 run past the tree").arg(offset, 0, 16));
        for (int i = 0; i < count; ++i) {
            const quint32 id = dword(m_d, at + 16 + i * 8);
            const quint32 target = dword(m_d, at + 16 + i * 8 + 4);
            ResEntry entry = path;
            quint16 number = 0;
            QString name;
            if (id & 0x80000000u) {
                if (!resourceString(id & 0x7FFFFFFFu, &name))
                    return false;
            } else if (id > 0xFFFF) {
                return fail(QStringLiteral("resource id %1 does not fit 16 bits").arg(id));
            } else {
                number = quint16(id);
            }
            const bool subdirectory = target & 0x80000000u;
            if (level < 2) {
                if (!subdirectory)
                    return fail(QStringLiteral("resource data where level %1 needs a directory").arg(level + 1));
                if (level == 0) {
                    entry.typeId = number;
                    entry.typeName = name;
                } else {
                    entry.nameId = number;
                    entry.name = name;
                }
                if (!readResourceLevel(target & 0x7FFFFFFFu, level + 1, entry, image))
                    return false;
                continue;
            }
            if (subdirectory || !name.isEmpty())
                return fail(QStringLiteral("language level of the resource tree holds more than numbered data"));
            entry.language = number;
            if (qint64(target) + 16 > m_treeSize)
                return fail(QStringLiteral("resource data entry at +0x%1 runs past the tree").arg(target, 0, 16));
            const quint32 dataRva = dword(m_d, m_tree + target);
            const quint32 dataSize = dword(m_d, m_tree + target + 4);
            const qint64 data = offsetOf(dataRva, qint64(dataSize));
            if (data < 0)
                return fail(QStringLiteral("resource data at 0x%1 (%2 bytes) not held in the file")
                                .arg(dataRva, 0, 16).arg(dataSize));
            entry.data = QByteArray(m_d.constData() + data, int(dataSize));
            image->resources.append(entry);
        }
        return true;
    }

    // A counted UTF-16 string: its length in characters, then the characters.
    bool resourceString(quint32 offset, QString *text)
    {
        if (qint64(offset) + 2 > m_treeSize)
            return fail(QStringLiteral("resource name at +0x%1 runs past the tree").arg(offset, 0, 16));
        const int length = word(m_d, m_tree + offset);
        if (qint64(offset) + 2 + length * 2 > m_treeSize)
            return fail(QStringLiteral("resource name at +0x%1 runs past the tree").arg(offset, 0, 16));
        for (int i = 0; i < length; ++i)
            text->append(QChar(word(m_d, m_tree + offset + 2 + i * 2)));
        return true;
    }

    QByteArray m_d;
    QString *m_error = nullptr;
    quint32 m_headerSize = 0;
    quint64 m_imageBase = 0;
    bool m_pe32Plus = false;
    Directory m_directories[16];
    QVector<Section> m_sections;
    qint64 m_tree = -1;
    qint64 m_treeSize = 0;
};
